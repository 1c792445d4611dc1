#!/bin/sh
# The native libraries of an i386 build are 32-bit i386 ELF files exporting
# the symbols of the lists the x86_64 build's tests check.
# Usage: check_libraries.sh <build dir>
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
status=0
for library_and_list in TessaroSDK:touchkit UsbBridge:usbbridge TouchPanelBridge:touchbridge; do
    library=$1/lib/lib${library_and_list%%:*}.so
    list=$source_dir/${library_and_list#*:}/tests/exports.txt
    header=$(readelf -h "$library")
    if echo "$header" | grep -Eq 'Class: +ELF32$' && echo "$header" | grep -Eq 'Machine: +Intel 80386$'; then
        echo "$library: $(file -bL "$library" | cut -d, -f1,2)"
    else
        echo "$library is not an i386 ELF32 file: $(file -bL "$library")"
        status=1
    fi
    "$source_dir/testing/elf/check_exports.sh" "$library" "$list" || status=1
done
exit $status
