#!/bin/sh
# Debian's hardening in ELF files: full RELRO (a GNU_RELRO segment and
# immediate binding), the stack protector and glibc's checked functions in
# use, and programs (files with an interpreter) position-independent.
# Usage: check_hardening.sh <file>...
set -eu
status=0
for file in "$@"; do
    headers=$(readelf -lW "$file")
    dynamic=$(readelf -dW "$file")
    imports=$(nm -D --undefined-only "$file" | awk '{print $NF}')
    missing=
    echo "$headers" | grep -q GNU_RELRO || missing="$missing relro"
    echo "$dynamic" | grep -Eq '\(FLAGS\).*BIND_NOW' || missing="$missing bindnow"
    echo "$imports" | grep -q '^__stack_chk_fail@' || missing="$missing stackprotector"
    echo "$imports" | grep -Eq '^__[a-z0-9_]+_chk@' || missing="$missing fortify"
    if echo "$headers" | grep -q INTERP; then
        echo "$dynamic" | grep -Eq '\(FLAGS_1\).*PIE' || missing="$missing pie"
    fi
    if [ -n "$missing" ]; then
        echo "$file lacks:$missing"
        status=1
    else
        echo "$file: hardened"
    fi
done
exit $status
