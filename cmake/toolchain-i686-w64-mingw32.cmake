# Cross build of the native 32-bit Windows executable with mingw-w64.
#   cmake --preset mingw && cmake --build --preset mingw
# The result is one static vellox.exe that needs only DLLs Windows ships
# (kernel32, msvcrt); tests/cli runs it under Wine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VELLOX_MINGW_TRIPLE i686-w64-mingw32)
# The posix thread model gives the full C++ library; with -static nothing of
# it (winpthread included) is left to load at run time.
set(CMAKE_C_COMPILER ${VELLOX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELLOX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELLOX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELLOX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Lets CMake run built test programs (test discovery, CTest) through Wine.
find_program(VELLOX_WINE wine)
if(VELLOX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELLOX_WINE})
endif()
