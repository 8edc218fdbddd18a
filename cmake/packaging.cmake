# Install rules and the Debian package.
#
#   cmake --install build --prefix /usr/local   installs bin/dorvane and its manual page
#   cd build && cpack -G DEB                    builds dorvane_<version>_<arch>.deb

include(GNUInstallDirs)

install(TARGETS dorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/dorvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_PACKAGE_NAME dorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Dorvane authors")
set(CPACK_PACKAGE_CONTACT "Dorvane authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split a file into numbered parts and join them back")
# CPack puts the summary in front and lays the text out as a control file wants.
set(CPACK_PACKAGE_DESCRIPTION
    "Dorvane cuts one file into numbered part files of a size given in Kb
(name.001, name.002, ...) and rebuilds the file byte for byte from them.
It is meant for carrying a file that is too large for one medium: a USB
stick, a FAT32 volume, an upload or mail limit.

Before each part it checks the free space where the part goes and, when
the part does not fit, asks for another disk; when joining, it asks for
the disk that holds each missing part. Part 1 carries a small header
with the file's extension and length, so the joined file gets its name
and exact size back.")
set(CPACK_STRIP_FILES ON)
if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_NAME dorvane)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Dorvane authors")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the binary links against, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
