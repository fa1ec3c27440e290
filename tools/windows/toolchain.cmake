# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model: the C++ library's threads, mutexes and condition variables need
# it), on the libraries tools/windows/build made for it in
# SESTICA_WINDOWS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)
set(CMAKE_AR ${mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw}-ranlib CACHE FILEPATH "")

# The prefix is handed on to try_compile's projects too.
set(SESTICA_WINDOWS_PREFIX "" CACHE PATH "Where tools/windows/build installed SDL2, libpng and zlib for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SESTICA_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw} ${SESTICA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries first: the programs need nothing but Windows' own DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)
# pkg-config finds the Windows libraries alone, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${SESTICA_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
