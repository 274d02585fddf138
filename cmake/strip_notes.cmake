# Run by cpack on the installed tree before it is packed: takes the
# compilers' .comment and .note sections out of the programs, as Debian's
# packaging tools strip them.
file(GLOB programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*
                   ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_STRIP_NOTES} --remove-section=.comment --remove-section=.note
                          ${program} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CPACK_STRIP_NOTES} failed on ${program}")
  endif()
endforeach()
