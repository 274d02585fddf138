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
  sheetkit_test_code(${name})
  target_precompile_headers(${name} REUSE_FROM sheetkit_test_pch)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# sheetkit_test_code(<target> [OWN_PCH])
#
# Test code (test executables, their support libraries, the generators of
# fixtures) is compiled without optimization, whatever the build type: at
# -O2, and more so with the sanitizers, the optimizer's work on the large
# test bodies GoogleTest's macros expand to was most of the build's time. The
# code under test (the libraries a test links) keeps the build's flags. The
# checked functions of _FORTIFY_SOURCE need the optimizer: off here too.
# OWN_PCH: the target precompiles the tests' headers for itself, for a
# target whose preprocessor settings differ from the other tests' (such as
# sym_portable_test, without SSE2).
function(sheetkit_test_code target)
  cmake_parse_arguments(ARG "OWN_PCH" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -O0 -U_FORTIFY_SOURCE)
  if(ARG_OWN_PCH)
    target_precompile_headers(${target} PRIVATE ${SHEETKIT_TEST_PCH_HEADERS})
  endif()
endfunction()

# The tests' precompiled header: GoogleTest and the standard headers most
# tests use, compiled once per build and used by every sheetkit_test
# executable. Configuring with -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds
# every file on its own includes alone (one of the warnings builds of
# scripts/test does, so that a test missing an include of its own is found).
set(SHEETKIT_TEST_PCH_HEADERS
    <gtest/gtest.h> <cstdint> <filesystem> <functional> <map> <optional> <set> <string>
    <string_view> <utility> <vector>)
function(sheetkit_test_pch)
  set(anchor ${CMAKE_BINARY_DIR}/sheetkit_test_pch.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// Anchor of the tests' precompiled header.\n")
  endif()
  add_library(sheetkit_test_pch OBJECT ${anchor})
  target_link_libraries(sheetkit_test_pch PRIVATE GTest::gtest)
  sheetkit_test_code(sheetkit_test_pch OWN_PCH)
endfunction()

# sheetkit_gzip(<in> <out>)
#
# <out> is made from <in> with gzip -9n when the build needs it; a target of
# the calling folder must depend on <out>.
function(sheetkit_gzip in out)
  find_program(SHEETKIT_GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${SHEETKIT_GZIP} -DIN=${in} -DOUT=${out}
            -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
    DEPENDS ${in} ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
    VERBATIM)
endfunction()
