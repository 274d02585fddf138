# cmake -DGROFF=<groff> -DPAGE=<page.1> -DOUT=<page.txt> -P render_text.cmake
#
# Renders one manual page as plain ASCII text of 80 columns, without the
# overstriking that marks bold and underlined words on a terminal, and with
# CR LF line ends.
execute_process(
  COMMAND ${GROFF} -t -man -Tascii -rLL=78n -P-cbou ${PAGE}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE text
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff exit ${rc}\n${err}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
