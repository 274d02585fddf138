# Cross build of native Windows console programs (x86-64) with the Debian
# mingw-w64 compilers:
#   cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The programs are linked statically, so that they need no DLL beyond the
# ones every Windows system has (KERNEL32, msvcrt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SHEETKIT_MINGW_TRIPLE x86_64-w64-mingw32)
# The "posix" variant has the C++ thread library (GoogleTest needs std::mutex);
# linked statically, it adds no DLL either.
set(CMAKE_C_COMPILER ${SHEETKIT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SHEETKIT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SHEETKIT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SHEETKIT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here run on this machine through wine, when it is there.
find_program(SHEETKIT_WINE NAMES wine)
if(SHEETKIT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SHEETKIT_WINE})
endif()
