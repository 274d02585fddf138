# The JSON documents of our programs are written with nlohmann/json (Debian's
# nlohmann-json3-dev, header-only), the same header for every target. A
# cross build finds it outside its find root, and only the header's own
# directory goes on the include path, through a link in the build tree, so
# that no other header of this system comes into a cross build.
find_path(SHEETKIT_JSON_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH)
if(NOT SHEETKIT_JSON_DIR)
  message(FATAL_ERROR "sheetkit needs nlohmann/json.hpp: install nlohmann-json3-dev (scripts/deps does)")
endif()
set(json_include ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${json_include})
file(CREATE_LINK ${SHEETKIT_JSON_DIR}/nlohmann ${json_include}/nlohmann SYMBOLIC)
add_library(sheetkit_json INTERFACE)
target_include_directories(sheetkit_json SYSTEM INTERFACE ${json_include})
