# SPDX-License-Identifier: MIT
# What `cmake --install` puts on a system: the program and its manual page,
# nothing else (wux has no configuration and no data). `make install` and
# the packages (the Makefile, tools/make-deb.sh, tools/make-tarball.sh)
# install the same two files, the program stripped.
include(GNUInstallDirs)
install(TARGETS wux RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${CMAKE_SOURCE_DIR}/run/wux.1" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
