# Install rules and the Debian package.
#
#   cmake --install build --prefix /usr/local   installs bin/dorvane, its manual page,
#                                               the changelog and the licence
#   cd build && cpack -G DEB                    builds dorvane_<version>_<arch>.deb

include(GNUInstallDirs)

# The package's Maintainer field. The default is a placeholder (the .invalid
# domain is reserved and never delivers); whoever ships the package sets theirs.
set(DORVANE_MAINTAINER "Dorvane authors <dorvane@example.invalid>"
    CACHE STRING "Maintainer of the Debian package, as: Name <address>")
if(NOT DORVANE_MAINTAINER MATCHES "^[^<>@]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "DORVANE_MAINTAINER must read 'Name <address>', not '${DORVANE_MAINTAINER}'")
endif()

# The manual page and the changelog (the release notes, in Debian's format)
# are installed compressed as Debian wants them: gzip -9n, no name and no time
# stamp in the header, so that the same text gives the same bytes.
find_program(DORVANE_GZIP gzip)
if(NOT DORVANE_GZIP)
  message(FATAL_ERROR "gzip is needed to compress the manual page and the changelog")
endif()
set(dorvane_doc_dir ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${dorvane_doc_dir})
set(dorvane_compressed)
foreach(source man/dorvane.1 changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${dorvane_doc_dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${dorvane_doc_dir}/${name}
    COMMAND ${DORVANE_GZIP} -9nf ${dorvane_doc_dir}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  list(APPEND dorvane_compressed ${dorvane_doc_dir}/${name}.gz)
endforeach()
add_custom_target(dorvane_docs ALL DEPENDS ${dorvane_compressed})

install(TARGETS dorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${dorvane_doc_dir}/dorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${dorvane_doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The installed ELF binary loses the .comment section (the compilers' version
# strings), as in Debian's own packages; a plain strip would keep it.
if(NOT WIN32 AND CMAKE_OBJCOPY)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(dorvane_installed "\$ENV{DESTDIR}${CMAKE_INSTALL_BINDIR}")
  else()
    set(dorvane_installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
  endif()
  string(APPEND dorvane_installed "/$<TARGET_FILE_NAME:dorvane>")
  install(CODE "
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"${dorvane_installed}\"
      RESULT_VARIABLE dorvane_objcopy)
    if(NOT dorvane_objcopy EQUAL 0)
      message(FATAL_ERROR \"objcopy could not remove .comment from ${dorvane_installed}\")
    endif()")
endif()

set(CPACK_PACKAGE_NAME dorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Dorvane authors")
set(CPACK_PACKAGE_CONTACT "${DORVANE_MAINTAINER}")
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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the binary links against, as dpkg-shlibdeps finds them,
# and libcrypto, which it loads only when a digest is asked for and so
# dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(REGEX MATCH "^[0-9]+" dorvane_openssl_major "${OPENSSL_VERSION}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl${dorvane_openssl_major} (>= ${dorvane_openssl_major}.0.0)")

include(CPack)
