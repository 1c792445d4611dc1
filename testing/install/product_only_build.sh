#!/bin/bash
# Configures and builds the deliverables alone (-DBUILD_TESTING=OFF) while
# the packages that only the tests and benchmarks use are out of reach: in a
# private mount namespace their CMake packages, headers and pkg-config files
# are covered. Then only the deliverables must have been built.
# Needs root (as these machines give); skips itself otherwise.
# Usage: product_only_build.sh <build dir>
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$1

hidden_directories=(
  /usr/lib/x86_64-linux-gnu/cmake/GTest /usr/include/gtest /usr/include/gmock
  /usr/lib/x86_64-linux-gnu/cmake/Qt5Test /usr/include/x86_64-linux-gnu/qt5/QtTest
  /usr/lib/x86_64-linux-gnu/cmake/benchmark /usr/include/benchmark
  /usr/include/umockdev-1.0)
hidden_files=(
  /usr/lib/x86_64-linux-gnu/pkgconfig/gtest.pc /usr/lib/x86_64-linux-gnu/pkgconfig/gtest_main.pc
  /usr/lib/x86_64-linux-gnu/pkgconfig/gmock.pc /usr/lib/x86_64-linux-gnu/pkgconfig/benchmark.pc
  /usr/lib/x86_64-linux-gnu/pkgconfig/umockdev-1.0.pc)

if [[ ${2:-} == --inside ]]; then
  for directory in "${hidden_directories[@]}"; do
    [[ -d $directory ]] && mount -t tmpfs -o ro,mode=0755 hidden "$directory"
  done
  for file in "${hidden_files[@]}"; do
    [[ -f $file ]] && mount --bind -o ro /dev/null "$file"
  done
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
  exit 0
fi

if (( $(id -u) != 0 )); then
  echo "product-only build skipped: a private mount namespace needs root"
  exit 0
fi
echo "== product-only build in $build (test-only packages hidden)"
unshare --mount --propagation private "$0" "$build" --inside

built=$(cd "$build" && find . -path ./CMakeFiles -prune -o -type f -executable ! -name '*.sh' -printf '%P\n' \
        | grep -v '/CMakeFiles/' | LC_ALL=C sort)
expected=$'bin/Setupgauge\nbin/veclient\nlib/libTessaroSDK.so.1.0.0\nlib/libTouchPanelBridge.so\nlib/libUsbBridge.so'
if [[ $built != "$expected" ]]; then
  echo "the product-only build made more or less than the deliverables:"
  diff <(echo "$expected") <(echo "$built") || true
  exit 1
fi
echo "built the five deliverables alone"
