# cmake -DCPACK=<cpack> -DBUILD=<build dir> -DSOURCE=<source dir> -DOUT=<scratch dir>
#       -DPROGRAMS=<a,b,...> -DPAGES=<a.1,b.1,...> [-DLINTIAN=<lintian>]
#       -P check_packages.cmake
#
# Makes the Debian package and the tar.gz of the build and checks that each
# holds every program in bin/, every manual page compressed in
# share/man/man1/ and the README, copyright and changelog in
# share/doc/sheetkit/. The .deb is also checked as Debian wants its packages:
# files owned by root with the usual modes, every .gz made with gzip -9n, an
# installed README that names no folder of the sources; and, given LINTIAN,
# lintian must report neither an error nor a warning on it.
cmake_policy(VERSION 3.20)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CPACK} --config ${BUILD}/CPackConfig.cmake -B ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()

string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "," ";" PAGES "${PAGES}")
set(programs "")
foreach(program IN LISTS PROGRAMS)
  list(APPEND programs "bin/${program}")
endforeach()
set(data "")
foreach(page IN LISTS PAGES)
  list(APPEND data "share/man/man1/${page}.gz")
endforeach()
list(APPEND data share/doc/sheetkit/README share/doc/sheetkit/copyright
                 share/doc/sheetkit/changelog.gz)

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

# dpkg-deb -c lists "mode owner/group size date time ./path".
foreach(path IN LISTS programs data)
  if(path IN_LIST programs)
    set(mode "-rwxr-xr-x")
  else()
    set(mode "-rw-r--r--")
  endif()
  if(NOT deb_list MATCHES "(^|\n)${mode} root/root [^\n]* \\./usr/${path}\n")
    message(FATAL_ERROR "${debs} lacks /usr/${path} (${mode} root/root):\n${deb_list}")
  endif()
  if(NOT tar_list MATCHES "/${path}\n")
    message(FATAL_ERROR "${tars} lacks ${path}:\n${tar_list}")
  endif()
endforeach()
string(REGEX MATCHALL "(^|\n)d[^\n]*" dirs "${deb_list}")
foreach(dir IN LISTS dirs)
  if(NOT dir MATCHES "^\n?drwxr-xr-x root/root ")
    message(FATAL_ERROR "${debs}: a folder not drwxr-xr-x root/root: ${dir}")
  endif()
endforeach()

set(root ${OUT}/unpacked)
execute_process(COMMAND dpkg-deb -x ${debs} ${root} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x ${debs} failed")
endif()
# A gzip -9n header: 1f 8b, deflate (08), no flags (so no name), a zero time
# stamp, 02 for the best compression.
file(GLOB_RECURSE gzips ${root}/*.gz)
foreach(gz IN LISTS gzips)
  file(READ ${gz} head LIMIT 9 HEX)
  if(NOT head STREQUAL "1f8b08000000000002")
    message(FATAL_ERROR "${gz} is not compressed with gzip -9n (header ${head})")
  endif()
endforeach()

# The README that comes with the package speaks of what it ships, not of the
# scripts and folders of the source tree.
file(READ ${root}/usr/share/doc/sheetkit/README readme)
file(GLOB source_entries LIST_DIRECTORIES true RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(entry IN LISTS source_entries)
  if(IS_DIRECTORY ${SOURCE}/${entry} AND NOT entry MATCHES "^\\.")
    string(FIND "${readme}" "${entry}/" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the installed README names the source folder ${entry}/")
    endif()
  endif()
endforeach()

if(LINTIAN)
  execute_process(COMMAND ${LINTIAN} --fail-on error,warning --display-info ${debs}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian found faults in ${debs}:\n${log}")
  endif()
  message(STATUS "lintian on ${debs}:\n${log}")
endif()
