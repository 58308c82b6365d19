# Cross build of the 32-bit Windows plug-in with Debian's MinGW-w64 toolchain for i686:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TARVIX_MINGW_PREFIX i686-w64-mingw32)
# The win32 thread model: nothing here uses std::thread, and its unwinder DLL needs no
# libwinpthread beside it.
find_program(CMAKE_CXX_COMPILER NAMES ${TARVIX_MINGW_PREFIX}-g++-win32 ${TARVIX_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${TARVIX_MINGW_PREFIX}-gcc-win32 ${TARVIX_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${TARVIX_MINGW_PREFIX}-windres REQUIRED)
find_program(CMAKE_NM NAMES ${TARVIX_MINGW_PREFIX}-nm)
find_program(CMAKE_OBJDUMP NAMES ${TARVIX_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows programs built here run under Wine on the build machine.
find_program(TARVIX_WINE NAMES wine)
if(TARVIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVIX_WINE})
endif()
