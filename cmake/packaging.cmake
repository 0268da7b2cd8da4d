# SPDX-License-Identifier: MIT
# The packages a user installs, built from this project with its version
# (project(VERSION)) and nothing added at run time:
#
#   varnoka-help_<version>-<revision>_<arch>.deb      cpack, generator DEB
#   varnoka-help-<version>-linux-<processor>.tar.gz   cpack, generator TGZ: the .deb's tree
#   varnoka-help-<version>-windows-x86_64.zip         target windows-zip
#
# `cmake --workflow --preset package` builds all three in build/package.
# Both cpack packages hold the same tree under usr/: bin/varnoka-help
# (stripped), share/man/man1/varnoka-help.1.gz, in share/doc/varnoka-help
# the copyright file and changelog.Debian.gz, each page compressed as Debian
# does it (gzip -9n: no name, no time stamp), and lintian's overrides. They
# come from the install component "package", which a plain `cmake --install`
# leaves out: it installs the program and the uncompressed manual page as
# before.
#
# The zip holds varnoka-help.exe as the windows workflow built and tested it
# (build/windows/varnoka-help.exe): the target runs that workflow first, then
# cmake/windows-zip.cmake packs the .exe, packaging/windows-readme.txt and
# LICENSE (CRLF line ends) into a folder of its own.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "VARNOKA_PACKAGE builds the Debian package and the tarball: configure it on Linux "
                      "(the package preset); the Windows zip comes from the windows preset's build")
endif()

# The package revision is the changelog's; the upstream version before it
# must be project(VERSION).
set(varnoka_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${varnoka_packaging_dir}/changelog)
file(STRINGS ${varnoka_packaging_dir}/changelog varnoka_changelog_top LIMIT_COUNT 1)
string(REPLACE "\\;" ";" varnoka_changelog_top "${varnoka_changelog_top}")
string(REPLACE "." "\\." varnoka_version_pattern "${PROJECT_VERSION}")
if(NOT varnoka_changelog_top MATCHES "^${PROJECT_NAME} \\(${varnoka_version_pattern}-([0-9][0-9A-Za-z.+~]*)\\) ")
  message(FATAL_ERROR "packaging/changelog: the first entry must be for version ${PROJECT_VERSION}-<revision> "
                      "(project(VERSION) is ${PROJECT_VERSION}); it is\n  ${varnoka_changelog_top}\n"
                      "Add an entry for the new version at the top.")
endif()
set(varnoka_package_revision ${CMAKE_MATCH_1})

set(VARNOKA_PACKAGE_MAINTAINER "varnoka-help maintainers <maintainers@users.noreply.c-seed-b209740a.example>"
    CACHE STRING "The Maintainer field of the Debian package")

# The pages Debian compresses, compressed as it does: gzip -9n, so that the
# same source gives the same bytes.
find_program(VARNOKA_GZIP gzip REQUIRED)
set(varnoka_package_files ${CMAKE_CURRENT_BINARY_DIR}/package-files)
set(varnoka_man_gz ${varnoka_package_files}/varnoka-help.1.gz)
set(varnoka_changelog_gz ${varnoka_package_files}/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${varnoka_man_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/varnoka-help.1 ${varnoka_package_files}/varnoka-help.1
  COMMAND ${VARNOKA_GZIP} -9nf ${varnoka_package_files}/varnoka-help.1
  DEPENDS ${PROJECT_SOURCE_DIR}/varnoka-help.1
  COMMENT "Compressing the manual page for the packages"
  VERBATIM)
add_custom_command(
  OUTPUT ${varnoka_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${varnoka_packaging_dir}/changelog ${varnoka_package_files}/changelog.Debian
  COMMAND ${VARNOKA_GZIP} -9nf ${varnoka_package_files}/changelog.Debian
  DEPENDS ${varnoka_packaging_dir}/changelog
  COMMENT "Compressing the changelog for the packages"
  VERBATIM)
# The program stripped as dh_strip strips it: the symbols, and the .comment
# and .note sections, which nothing reads. The package preset builds
# Release, with no debug information, so there is none to keep in a
# separate debug package; a build with -g would lose it here.
set(varnoka_stripped ${varnoka_package_files}/varnoka-help)
add_custom_command(
  OUTPUT ${varnoka_stripped}
  COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note -o ${varnoka_stripped}
          $<TARGET_FILE:varnoka-help>
  DEPENDS varnoka-help
  COMMENT "Stripping the program for the packages"
  VERBATIM)
add_custom_target(package-files ALL DEPENDS ${varnoka_stripped} ${varnoka_man_gz} ${varnoka_changelog_gz})

install(PROGRAMS ${varnoka_stripped} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${varnoka_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${varnoka_packaging_dir}/copyright ${varnoka_changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT package EXCLUDE_FROM_ALL)
# Why lintian's complaints do not apply, each with its reason; the one about
# the static link only when the program is linked so.
set(varnoka_overrides ${varnoka_package_files}/lintian-overrides)
set(varnoka_override_sources ${varnoka_packaging_dir}/lintian-overrides)
if(VARNOKA_STATIC)
  list(APPEND varnoka_override_sources ${varnoka_packaging_dir}/lintian-overrides-static)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${varnoka_override_sources})
file(WRITE ${varnoka_overrides} "")
foreach(source IN LISTS varnoka_override_sources)
  file(READ ${source} text)
  file(APPEND ${varnoka_overrides} "${text}")
endforeach()
install(FILES ${varnoka_overrides} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME ${PROJECT_NAME} COMPONENT package EXCLUDE_FROM_ALL)

# One package of the one component, under /usr.
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_CURRENT_BINARY_DIR};${PROJECT_NAME};package;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VARNOKA_PACKAGE_MAINTAINER})
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" varnoka_system)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${varnoka_system})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen help viewer for the Varnoka savings-bond program")
# Lines of at most 79 characters: the control file takes them as they are.
set(CPACK_PACKAGE_DESCRIPTION
    "varnoka-help explains, subject by subject, the Varnoka program, which keeps
a portfolio of United States Series EE savings bonds. It paints the 80x25
colour text screen of a PC, light grey on blue, on any terminal that
understands the control functions as xterm does, shows a boxed menu of
twelve subjects, pages through each subject's help, and reads every answer
through a line editor of its own.

With input and output that are not a terminal it takes piped lines as typed
lines and writes each screen as plain text.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${varnoka_package_revision})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

# The Windows zip, from the windows workflow's own build and test, in the
# windows preset's build directory (CMakePresets.json: build/<preset>). CI
# builds and tests the Windows program here alone, not in a workflow of its
# own as well.
set(varnoka_windows_build ${PROJECT_SOURCE_DIR}/build/windows)
set(varnoka_windows_zip ${CMAKE_CURRENT_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64.zip)
add_custom_target(
  windows-zip
  # The workflow runs its own make: not as a part of this one's job server.
  COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
          ${CMAKE_COMMAND} --workflow --preset windows
  COMMAND ${CMAKE_COMMAND} -DEXE=${varnoka_windows_build}/varnoka-help.exe
          -DREADME=${varnoka_packaging_dir}/windows-readme.txt -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
          -DVERSION=${PROJECT_VERSION}
          -DOUTPUT=${varnoka_windows_zip} -P ${CMAKE_CURRENT_LIST_DIR}/windows-zip.cmake
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "The windows workflow (build and tests), then ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64.zip"
  # Its build and test output as it comes, not held back until the end.
  USES_TERMINAL
  VERBATIM)
