#!/bin/bash
# Builds a small C++ program against the kit installed in a DESTDIR, with the
# compiler and linker flags of its pkg-config file, and runs it.
# Usage: kit_program.sh <c++ compiler> <program source> <destdir> <libdir in the destdir>
set -euo pipefail
compiler=$1 source=$2 destdir=$3 libdir=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only the installed tree's pkg-config files, its paths under the DESTDIR.
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$destdir
flags_text=$(pkg-config --cflags --libs tessarosdk)
read -r -a flags <<<"$flags_text"
echo "tessarosdk $(pkg-config --modversion tessarosdk): ${flags[*]}"
"$compiler" -std=c++17 -Wall -Wextra -Werror "$source" "${flags[@]}" -o "$work/kit_program"
LD_LIBRARY_PATH=$libdir "$work/kit_program"
