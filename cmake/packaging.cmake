# Install rules and packages.
#
#   cmake --install <build> --prefix P   puts the programs into P/bin, the
#                                        manual pages (compressed) into
#                                        P/share/man/man1 and the README,
#                                        copyright and changelog into
#                                        P/share/doc/sheetkit
#   cpack --config <build>/CPackConfig.cmake
#                                        makes a Debian package and a tar.gz
#
# Included at the end of the top-level CMakeLists.txt, when every program
# folder has been added; a program whose folder is not there yet is left out.
include(GNUInstallDirs)

set(SHEETKIT_MAINTAINER "the sheetkit authors <sheetkit@example.org>" CACHE STRING
    "Name and address of whoever packages this build (the Debian package's Maintainer)")

foreach(program kalvo druv tamek wux sheetdump sheetview sheetnet sheet2kicad)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The files that go with the programs: a README of its own (the one of
# the sources speaks of scripts and examples that are not installed), the
# licence as a Debian copyright file, and the changelog.
set(doc_dir ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${doc_dir})

# The copyright file, in Debian's machine-readable form, made from LICENSE:
# its copyright line and, as the licence's text, every line after it.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE license_lines)
set(holders "")
set(license_text "")
foreach(line IN LISTS license_lines)
  if(holders STREQUAL "")
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(holders ${CMAKE_MATCH_1})
    endif()
  elseif(line STREQUAL "")
    string(APPEND license_text " .\n")
  else()
    string(APPEND license_text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" license_text "${license_text}")
if(holders STREQUAL "" OR license_text STREQUAL "")
  message(FATAL_ERROR "LICENSE: no line \"Copyright (c) <year> <holders>\" followed by the licence")
endif()
file(CONFIGURE OUTPUT ${doc_dir}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: sheetkit
Upstream-Contact: ${SHEETKIT_MAINTAINER}

Files: *
Copyright: ${holders}
License: Expat
${license_text}")

# The changelog's newest entry must be this version's.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^sheetkit \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins \"${changelog_head}\": "
                      "its newest entry must be for version ${PROJECT_VERSION}")
endif()
sheetkit_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog ${doc_dir}/changelog.gz)
add_custom_target(package_docs ALL DEPENDS ${doc_dir}/changelog.gz)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/README ${doc_dir}/copyright ${doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME sheetkit)
set(CPACK_PACKAGE_VENDOR "the sheetkit authors")
set(CPACK_PACKAGE_CONTACT "${SHEETKIT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "page ties, symbols, title blocks and search for DOS-era schematics")
# Lines of at most 80 columns, as a Debian package description wants them.
set(CPACK_PACKAGE_DESCRIPTION [=[
Console programs for the binary sheet files (.sch) and the symbol library
source of a DOS-era schematic editor, rebuilt for today's systems:
 - kalvo, the page tie generator, writes beside every module port of every
   sheet the other pages where the same signal has a port;
 - druv, the symbol generator, makes library source from a short text
   description of a component's sizes and pins;
 - tamek, the title block updater, sets organization, address, title,
   revision and document number on every sheet of a design;
 - wux, the reference and component search, prints the page of every part,
   module port and named object whose name matches a word;
 - sheetdump shows the header and records of a sheet, one line each;
 - sheetview draws the sheets as SVG, and a design as linked pages;
 - sheetnet lists the nets, parts and problems of a design, and writes
   a bill of materials and a netlist for KiCad;
 - sheet2kicad writes a whole design as a KiCad project.
]=])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/packaging/README)
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_FILE_NAME "sheetkit-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES ON)
# Stripped as Debian strips: also without the compilers' notes.
set(CPACK_STRIP_NOTES ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/strip_notes.cmake)

set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(SHEETKIT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SHEETKIT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
