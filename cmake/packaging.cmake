# Install rules and packages.
#
#   cmake --install <build> --prefix P   puts the programs into P/bin and the
#                                        manual pages into P/share/man/man1
#   cpack --config <build>/CPackConfig.cmake
#                                        makes a Debian package and a tar.gz
#
# Included at the end of the top-level CMakeLists.txt, when every program
# folder has been added; a program whose folder is not there yet is left out.
include(GNUInstallDirs)

foreach(program kalvo druv tamek wux sheetdump sheetview)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME sheetkit)
set(CPACK_PACKAGE_VENDOR "the sheetkit authors")
set(CPACK_PACKAGE_CONTACT "the sheetkit authors <sheetkit@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "page ties, symbols, title blocks and search for DOS-era schematic designs")
set(CPACK_PACKAGE_DESCRIPTION
    "Four console programs for the sheet files of a DOS-era schematic editor: kalvo (page tie generator), druv (symbol generator), tamek (title block updater) and wux (reference and component search), with the sheetdump helper.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_FILE_NAME "sheetkit-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(SHEETKIT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SHEETKIT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
