#!/bin/bash
# Builds for i386, which the system is made for, against the private sysroot
# (make_sysroot.sh) with the toolchain file cmake/i386-linux-gnu.cmake, then
# checks that the native libraries are i386 files exporting what the x86_64
# ones export. A kernel without 32-bit support runs none of it: what is
# built is not run.
# Usage: build.sh native <build dir>   the native libraries and their test programs
#        build.sh product <build dir>  the five deliverables, veclient and Setupgauge among them
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
what=$1
build=$2

case $what in
  native)  sets=(native tests) options=(-DVE_NATIVE_ONLY=ON) ;;
  product) sets=(native gui) options=(-DBUILD_TESTING=OFF) ;;
  *)       echo "build.sh: native or product, not '$what'" >&2; exit 1 ;;
esac

echo "== $build (i386, $what: built, not run)"
sysroot=$("$source_dir/testing/i386/make_sysroot.sh" "${sets[@]}")
cmake -S "$source_dir" -B "$build" --toolchain "$source_dir/cmake/i386-linux-gnu.cmake" \
  -DVE_I386_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
"$source_dir/testing/i386/check_libraries.sh" "$build"
