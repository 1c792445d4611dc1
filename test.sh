#!/bin/bash
# Installs what is missing, builds everything and runs every test: the fuzz
# targets and the sanitizer builds first, the main build's suite last.
set -euo pipefail
cd "$(dirname "$0")"

./setup.sh
jobs=$(nproc)

# build_and_test <dir> <ctest options> -- <cmake options>
build_and_test() {
  local dir=$1; shift
  local ctest_options=()
  while [[ $1 != -- ]]; do ctest_options+=("$1"); shift; done
  shift
  echo "== $dir"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest -j"$jobs" --output-on-failure "${ctest_options[@]}")
}

build_and_test build-fuzz -L fuzz -- -DVE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
build_and_test build-asan -- -DVE_NATIVE_ONLY=ON -DVE_SANITIZE=address,undefined
build_and_test build-tsan -L threads -- -DVE_NATIVE_ONLY=ON -DVE_SANITIZE=thread
build_and_test build --
