# cmake -DGZIP=<gzip> -DIN=<file> -DOUT=<file.gz> -P gzip.cmake
#
# Compresses IN into OUT the way Debian packages carry manual pages and
# changelogs: gzip -9n, best compression and neither name nor time stamp in
# the header, so that the same file always gives the same bytes.
execute_process(COMMAND ${GZIP} -9n -c ${IN} OUTPUT_FILE ${OUT}.part RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "${GZIP} -9n -c ${IN} failed: ${rc}")
endif()
file(RENAME ${OUT}.part ${OUT})
