# The Debian package (CPack's DEB generator), made by tools/make-deb: both programs, the desktop
# entry, the icons, the metainfo, the manual pages, and the copyright and changelog a Debian
# package carries. Its dependencies come from the shared libraries the programs link
# (dpkg-shlibdeps).
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/resources/version_info.cmake)

set(TAVIK_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tavik)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${TAVIK_PACKAGE_DOC_DIR})
set(changelog_gz ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
                   COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${CMAKE_CURRENT_LIST_DIR}/changelog
                           ${changelog_gz}
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog VERBATIM)
add_custom_target(tavik_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${changelog_gz} DESTINATION ${TAVIK_PACKAGE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavik)
set(CPACK_PACKAGE_VERSION ${TAVIK_FILE_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavik")
set(CPACK_PACKAGE_CONTACT "Tavik <tavik@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts Japanese text files between EUC-JP and Shift_JIS")
# CPack puts the summary on the Description line and each line of this below it, indented.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[Tavik converts Japanese text files in place between EUC-JP and Shift_JIS,
in batches. It can translate line endings (CR+LF, CR, LF, or remove them)
on the way, keeps each file's previous content beside it as FILE.bak, and
shows any listed file in a hex page viewer.
.
The package holds the window program, tavik, which takes files from the
file manager and the command line, and tavik-convert, the same conversion
for terminals and scripts.]])
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Nothing of the test and benchmark targets goes in: only what the install rules name.
# The package is made from a finished build (tools/make-deb builds first): installing does not
# build every target again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
