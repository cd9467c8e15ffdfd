# SPDX-License-Identifier: MIT
# What `cmake --install` puts on a system: the program, the user's scripts
# beside it (scripts/: wux-preview, wux-nightly) and their manual pages,
# nothing else (wux has no configuration and no data). `make install` and
# the packages (the Makefile, tools/install.sh, tools/make-deb.sh,
# tools/make-tarball.sh) install the same files, the program stripped.
include(GNUInstallDirs)
install(TARGETS wux RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS "${CMAKE_SOURCE_DIR}/scripts/wux-preview" "${CMAKE_SOURCE_DIR}/scripts/wux-nightly"
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${CMAKE_SOURCE_DIR}/run/wux.1" "${CMAKE_SOURCE_DIR}/scripts/wux-preview.1"
        "${CMAKE_SOURCE_DIR}/scripts/wux-nightly.1" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
