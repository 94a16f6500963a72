# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The -posix compilers are needed: GoogleTest does not build with the -win32
# thread model. Tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TINTARO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TINTARO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TINTARO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TINTARO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TINTARO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static run-time libraries: the .exe needs no DLL beyond the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian 12 has wine64 beside wine; newer Wine has one wine for both.
find_program(TINTARO_WINE NAMES wine64 wine PATHS /usr/lib/wine DOC "Wine, to run the tests of the Windows build")
# Without address randomization: now and then Wine finds the address of its
# shared user data taken and fails to start the program (exit code 1).
find_program(TINTARO_SETARCH setarch DOC "setarch, to run Wine without address randomization")
if(TINTARO_WINE AND TINTARO_SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TINTARO_SETARCH} x86_64 -R ${TINTARO_WINE})
elseif(TINTARO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TINTARO_WINE})
endif()
