# The Windows release archive.
#
#   cd build-win && cpack -G ZIP     builds dorvane-<version>-win64.zip
#
# It holds dorvane.exe, README.txt and LICENSE.txt at its top, the texts with
# CR LF line ends so that any Windows editor shows them as they are. README.txt
# is the page for the person who unzipped the archive (docs/README-windows.md),
# not the developers' README.md.

configure_file(${PROJECT_SOURCE_DIR}/docs/README-windows.md ${PROJECT_BINARY_DIR}/archive/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/archive/LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)

install(TARGETS dorvane RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/archive/README.txt ${PROJECT_BINARY_DIR}/archive/LICENSE.txt
        DESTINATION .)

set(CPACK_PACKAGE_NAME dorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Dorvane authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split a file into numbered parts and join them back")
set(CPACK_PACKAGE_FILE_NAME dorvane-${PROJECT_VERSION}-win64)
# The files at the top of the archive: "Extract all" makes the folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR ZIP)
endif()

include(CPack)
