# What the Windows programs need beyond their sources: included at the end of
# the top-level CMakeLists.txt in a Windows build, once every program folder
# has been added (a program whose folder is not there yet is left out).

# The platform unit's own test, cross-built and run under wine; the other
# tests are built for this system and run against the Windows programs. It
# takes GoogleTest from its sources (Debian package libgtest-dev).
option(SHEETKIT_PLATFORM_TEST "Cross-build the platform unit's test" OFF)
if(SHEETKIT_PLATFORM_TEST)
  set(SHEETKIT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${SHEETKIT_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_executable(platform_test ${CMAKE_SOURCE_DIR}/lib/platform_test.cpp)
  set_target_properties(platform_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)
  target_link_libraries(platform_test PRIVATE sheetkit_platform gtest_main)
  enable_testing()
  add_test(NAME platform_test COMMAND platform_test)
endif()

# The package: a zip of the four programs, sheetnet and sheet2kicad, their
# manual pages (rendered as text in man/) and the licence.
#   cpack --config <build>/CPackConfig.cmake   (or: cd <build> && cpack)
set(SHEETKIT_WINDOWS_PROGRAMS kalvo druv tamek wux sheetnet sheet2kicad)
foreach(program IN LISTS SHEETKIT_WINDOWS_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_PACKAGE_NAME sheetkit)
set(CPACK_PACKAGE_VENDOR "the sheetkit authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "sheetkit-${PROJECT_VERSION}-win64")
set(CPACK_STRIP_FILES ON)
include(CPack)
