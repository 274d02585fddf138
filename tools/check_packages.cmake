# cmake -DCPACK=<cpack> -DBUILD=<build dir> -DOUT=<scratch dir>
#       -DPROGRAMS=<a,b,...> -DPAGES=<a.1,b.1,...> -P check_packages.cmake
#
# Makes the Debian package and the tar.gz of the build and checks that each
# holds every program in bin/ and every manual page in share/man/man1/.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CPACK} --config ${BUILD}/CPackConfig.cmake -B ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()

string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "," ";" PAGES "${PAGES}")
set(expected "")
foreach(program IN LISTS PROGRAMS)
  list(APPEND expected "bin/${program}")
endforeach()
foreach(page IN LISTS PAGES)
  list(APPEND expected "share/man/man1/${page}")
endforeach()

file(GLOB debs ${OUT}/*.deb)
file(GLOB tars ${OUT}/*.tar.gz)
list(LENGTH debs deb_count)
list(LENGTH tars tar_count)
if(NOT deb_count EQUAL 1 OR NOT tar_count EQUAL 1)
  message(FATAL_ERROR "expected one .deb and one .tar.gz in ${OUT}, found: ${debs} ${tars}")
endif()

execute_process(COMMAND dpkg-deb -c ${debs} RESULT_VARIABLE rc OUTPUT_VARIABLE deb_list)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c ${debs} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tzf ${tars} RESULT_VARIABLE rc OUTPUT_VARIABLE tar_list)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list ${tars}")
endif()

foreach(path IN LISTS expected)
  if(NOT deb_list MATCHES " \\./usr/${path}\n")
    message(FATAL_ERROR "${debs} lacks /usr/${path}:\n${deb_list}")
  endif()
  if(NOT tar_list MATCHES "/${path}\n")
    message(FATAL_ERROR "${tars} lacks ${path}:\n${tar_list}")
  endif()
endforeach()
