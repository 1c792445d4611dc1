#!/bin/sh
# Stands in for an elevation program or an install package: records the
# arguments it received, each ended by a NUL byte, under its own name.
for argument in "$@"; do
  printf '%s\0' "$argument"
done > "$VE_RECORD_DIR/$(basename "$0")"
