# Builds for i386 Linux with the machine's gcc and g++ against the private
# sysroot of Debian's i386 packages that testing/i386/make_sysroot.sh makes:
#   cmake -S . -B <dir> --toolchain cmake/i386-linux-gnu.cmake \
#         -DVE_I386_SYSROOT=$(testing/i386/make_sysroot.sh native ...)
# The sysroot gives the C library, the compiler's 32-bit runtime and every
# library linked; the machine's programs (javac, Qt's moc, uic, rcc and
# lrelease) still run the build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

if(NOT IS_DIRECTORY "${VE_I386_SYSROOT}")
  message(FATAL_ERROR "VE_I386_SYSROOT must name the sysroot testing/i386/make_sysroot.sh made, got '${VE_I386_SYSROOT}'")
endif()
# Checks of the compiler (try_compile) build against the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VE_I386_SYSROOT)
set(CMAKE_SYSROOT ${VE_I386_SYSROOT})

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# The compiler's 32-bit start files and libraries (-B) and its C++ headers
# come from the sysroot: the machine has no 32-bit (multilib) packages.
execute_process(COMMAND gcc -dumpversion OUTPUT_VARIABLE ve_gcc_major OUTPUT_STRIP_TRAILING_WHITESPACE)
set(ve_gcc_runtime -m32 -B${CMAKE_SYSROOT}/usr/lib/gcc/i686-linux-gnu/${ve_gcc_major})
set(ve_cxx_headers -nostdinc++
  -isystem ${CMAKE_SYSROOT}/usr/include/c++/${ve_gcc_major}
  -isystem ${CMAKE_SYSROOT}/usr/include/i386-linux-gnu/c++/${ve_gcc_major}
  -isystem ${CMAKE_SYSROOT}/usr/include/c++/${ve_gcc_major}/backward)
list(JOIN ve_gcc_runtime " " CMAKE_C_FLAGS_INIT)
list(JOIN ve_cxx_headers " " ve_cxx_headers)
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT} ${ve_cxx_headers}")

# Libraries, headers and CMake packages from the sysroot only; programs from the machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the sysroot's .pc files alone and prefixes their paths.
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_SYSROOT}/usr/lib/i386-linux-gnu/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})
