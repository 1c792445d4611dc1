#!/bin/bash
# Installs what is missing, builds everything and runs every test: the fuzz
# targets, the sanitizer builds and the product-only build first, the main
# build's suite last.
set -euo pipefail
cd "$(dirname "$0")"
here=$PWD

./setup.sh
jobs=$(nproc)

# build_and_test <dir> <ctest options> -- <cmake options>
# With BUILD_TARGETS set, only those targets are built.
build_and_test() {
  local dir=$1; shift
  local ctest_options=()
  while [[ $1 != -- ]]; do ctest_options+=("$1"); shift; done
  shift
  echo "== $dir"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
  (cd "$dir" && run_ctest "${ctest_options[@]}")
}

# CTest in parallel. On failure, why each failed test failed is summed up
# after CTest's report, and the run still ends with CTest's summary line.
run_ctest() {
  local log
  log=$(mktemp)
  if ctest -j"$jobs" --output-on-failure "$@" | tee "$log"; then
    rm -f "$log"
    return 0
  fi
  echo "== Why the failed tests failed"
  awk -f "$here/testing/failed_test_output.awk" Testing/Temporary/LastTest.log
  grep -E "tests passed, " "$log" || true
  rm -f "$log"
  return 1
}

echo "== format"
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# The fuzz and TSan builds build only what they run.
BUILD_TARGETS=ve_fuzzers build_and_test build-fuzz -L fuzz -- -DVE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
build_and_test build-asan -- -DVE_NATIVE_ONLY=ON -DVE_SANITIZE=address,undefined
BUILD_TARGETS=ve_tests_threads build_and_test build-tsan -L threads -- -DVE_NATIVE_ONLY=ON -DVE_SANITIZE=thread
# i386, which the system is for: the native libraries and their tests, built
# against a private sysroot and checked as ELF files (this kernel runs no
# 32-bit programs).
testing/i386/build.sh native build-i386
# The client's windows and what hostile servers and neighbours try (labels
# "windows" and "hostile") under ASan+UBSan; Qt's own leaks at exit are suppressed,
# without the tally of suppressed leaks that would end up in what a run prints.
BUILD_TARGETS="ve_tests_windows ve_tests_hostile veclient veclient_guard_probe" \
  LSAN_OPTIONS="suppressions=$here/testing/qt-leaks.supp:print_suppressions=0" \
  build_and_test build-client-asan -L "windows|hostile" -- -DVE_SANITIZE=address,undefined
# The deliverables alone (-DBUILD_TESTING=OFF) with the test-only packages
# out of reach; skipped without root.
testing/install/product_only_build.sh build-product
build_and_test build --
