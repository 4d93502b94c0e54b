# Cross build of the native Windows console program with Debian's mingw-w64,
# run under Wine: for x86-64, or for i686 (the program to ship) when
# QUORVALIST_WINDOWS_PROCESSOR is i686. The win32 thread model links no
# winpthreads, whose clock calls need Windows Vista; the program makes its
# one thread with the host's own calls.
if(NOT QUORVALIST_WINDOWS_PROCESSOR)
  set(QUORVALIST_WINDOWS_PROCESSOR x86_64)
endif()
set(QUORVALIST_WINDOWS_PROCESSOR ${QUORVALIST_WINDOWS_PROCESSOR} CACHE STRING
    "The Windows build's processor: x86_64 or i686")
set(triple ${QUORVALIST_WINDOWS_PROCESSOR}-w64-mingw32)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${QUORVALIST_WINDOWS_PROCESSOR})
set(CMAKE_C_COMPILER ${triple}-gcc-win32)
set(CMAKE_CXX_COMPILER ${triple}-g++-win32)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests and test discovery run the .exe files through Wine, in a prefix of
# the build tree's own (a 32-bit one for i686).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/end_to_end/windows/wine-run)
