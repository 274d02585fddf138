# cmake -DGROFF=<groff> -DPAGE=<page.1> -P render_check.cmake
#
# Renders one manual page for a terminal of 80 columns, as man does, with all
# warnings on. groff reports warnings on standard error but still exits with
# 0, so any text there fails the check.
if(NOT GROFF)
  message(FATAL_ERROR "groff not found: install the groff-base package (scripts/deps does)")
endif()
foreach(device utf8 ascii)
  execute_process(
    COMMAND ${GROFF} -t -man -ww -T${device} -rLL=80n ${PAGE}
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${PAGE} (-T${device}) exit ${rc}:\n${err}")
  endif()
  if(out STREQUAL "")
    message(FATAL_ERROR "${PAGE} (-T${device}) rendered nothing")
  endif()
endforeach()
