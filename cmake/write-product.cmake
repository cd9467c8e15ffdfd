# SPDX-License-Identifier: MIT
# Writes the version and banner of cmake/product.cmake where the scripts read
# them: PRODUCT_DIR/product.env (shell), product.json (Python), product.mk
# (make). Included by the build, or run as `cmake -DPRODUCT_DIR=... -P`.
# A file is written only when its text changes.
include("${CMAKE_CURRENT_LIST_DIR}/product.cmake")
if(NOT PRODUCT_DIR)
  message(FATAL_ERROR "PRODUCT_DIR names the folder to write to")
endif()
file(CONFIGURE OUTPUT "${PRODUCT_DIR}/product.env" CONTENT
  "WUX_VERSION='${WUX_VERSION}'\nWUX_BANNER='${WUX_BANNER}'\n" @ONLY)
file(CONFIGURE OUTPUT "${PRODUCT_DIR}/product.json" CONTENT
  "{\"version\": \"${WUX_VERSION}\", \"banner\": \"${WUX_BANNER}\"}\n" @ONLY)
file(CONFIGURE OUTPUT "${PRODUCT_DIR}/product.mk" CONTENT
  "WUX_VERSION := ${WUX_VERSION}\nWUX_DOS_ZIP := ${WUX_DOS_ZIP}\n" @ONLY)
