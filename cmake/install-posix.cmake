# What `make install` and the Unix packages put on a system: the program and
# its manual page, nothing else (wux has no configuration and no data).
include(GNUInstallDirs)
install(TARGETS wux RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${CMAKE_SOURCE_DIR}/run/wux.1" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Unix packages, made by CPack from the install rules above: a Debian
# package that installs into /usr, and a binary archive of bin/ and share/.
set(CPACK_PACKAGE_NAME wux)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "wuxsweep")
set(CPACK_PACKAGE_CONTACT "wuxsweep developers <wuxsweep@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "deletes the *.WUX files of a mail outbound that no flow file names")
set(CPACK_PACKAGE_DESCRIPTION
    "wux cleans a mail outbound directory: it deletes every *.WUX file that no flow file (*.CLO) names, keeps the named ones, and lists what remains. It never deletes a file a flow file names, follows no link and touches nothing outside the outbound.")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "wux-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian ships manual pages compressed.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/package-manual.cmake")
include(CPack)
