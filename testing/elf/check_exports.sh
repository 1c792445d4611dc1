#!/bin/sh
# A shared library defines exactly the dynamic symbols of a list (one name a
# line, demangled; lines starting with # are comments).
# Usage: check_exports.sh <library> <list>
set -eu
library=$1
list=$2
exported=$(mktemp)
expected=$(mktemp)
trap 'rm -f "$exported" "$expected"' EXIT
nm -D --defined-only "$library" | awk '{print $NF}' | c++filt | LC_ALL=C sort -u >"$exported"
grep -v '^#' "$list" | LC_ALL=C sort -u >"$expected"
if ! diff -u "$expected" "$exported"; then
    echo "$library: the exports differ from $list (- missing, + not listed)"
    exit 1
fi
echo "$library exports the $(wc -l <"$expected") symbols of $list"
