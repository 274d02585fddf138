# What the Windows programs need beyond their sources: included at the end of
# the top-level CMakeLists.txt in a Windows build, once every program folder
# has been added (a program whose folder is not there yet is left out).

# Standard input and output in binary mode, for every program (see
# lib/platform_win_console.cpp).
foreach(program kalvo druv tamek wux)
  if(TARGET ${program})
    target_link_libraries(${program} PRIVATE sheetkit_binary_console)
  endif()
endforeach()
