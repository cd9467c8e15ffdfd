# SPDX-License-Identifier: MIT
# What `cmake --install` puts on a system: the program, the user's scripts
# beside it (scripts/: wux-preview, wux-nightly) and their manual pages, as
# the tree has them (wux has no configuration and no data). `make install`
# and the packages (the Makefile, tools/install.sh, tools/make-deb.sh,
# tools/make-tarball.sh) install more: the program stripped, the systemd
# units, the examples and the documents, each text naming the paths of its
# install (tools/release/placed.sh).
include(GNUInstallDirs)
install(TARGETS wux RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS "${CMAKE_SOURCE_DIR}/scripts/wux-preview" "${CMAKE_SOURCE_DIR}/scripts/wux-nightly"
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${CMAKE_SOURCE_DIR}/run/wux.1" "${CMAKE_SOURCE_DIR}/scripts/wux-preview.1"
        "${CMAKE_SOURCE_DIR}/scripts/wux-nightly.1" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
