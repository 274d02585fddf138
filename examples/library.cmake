# The example design's symbol library: the board's descriptions in
# examples/symbols, one part family each, read by druv as one description,
# so that cpuboard/cpuboard.L is what druv makes of them.
#
#   cmake -DDRUV=... -DWORK=dir -DMODE=check -P library.cmake
#     fails when examples/cpuboard/cpuboard.L holds other bytes
#   cmake -DDRUV=... -DWORK=dir -DMODE=write -P library.cmake
#     writes examples/cpuboard/cpuboard.L
set(families z80cpu 74hc138 74hc04 27c256 62256 82c55 z84c40 max232 lm7805 max809 osc4 dcjack
             sw_push header26 db9m resistor capacitors)
set(examples ${CMAKE_CURRENT_LIST_DIR})

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(description "")
foreach(family ${families})
  file(READ ${examples}/symbols/${family}.txt text)
  string(APPEND description "${text}")
endforeach()
file(WRITE ${WORK}/cpuboard "${description}")
execute_process(COMMAND ${DRUV} cpuboard WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE console)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "druv failed on the board's descriptions:\n${console}")
endif()
if(MODE STREQUAL "write")
  file(COPY_FILE ${WORK}/cpuboard.L ${examples}/cpuboard/cpuboard.L)
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/cpuboard.L ${examples}/cpuboard/cpuboard.L
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "examples/cpuboard/cpuboard.L is not what druv makes of the board's "
                        "descriptions: run examples/regenerate")
  endif()
endif()
