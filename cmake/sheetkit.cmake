# sheetkit_test(<name> SOURCES <files...> LIBS <targets...>)
#
# One GoogleTest executable, registered with CTest case by case. Tests find the
# programs in SHEETKIT_BIN_DIR, the support library in tests/ in its include path.
function(sheetkit_test name)
  if(NOT SHEETKIT_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
