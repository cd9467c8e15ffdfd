# What `make install` and the Unix packages put on a system: the program and
# its manual page, nothing else (wux has no configuration and no data).
include(GNUInstallDirs)
install(TARGETS wux RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${CMAKE_SOURCE_DIR}/run/wux.1" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
