#!/bin/sh
# The bridge exports the twelve native methods and links our kit, never libjvm.
# Usage: check_exports.sh <libTouchPanelBridge.so> <libTessaroSDK.so>
set -eu
bridge=$1
kit=$(readlink -f "$2")
prefix=Java_tavisto_dm_connections_touchpanel_NativeTouchPanel_
expected="activateAbsoluteMode activateMouseMode getMaxX getMaxY getPid getProductModel getTouchMode getURL getUniqueId getVid subscribeNativeTouch unsubscribeNativeTouch"
exported=$(nm -D --defined-only "$bridge" | awk '$2 == "T" {print $3}' | grep "^Java_" | sed "s/^$prefix//" | LC_ALL=C sort | tr '\n' ' ')
[ "$exported" = "$expected " ] || { echo "exported: $exported"; echo "expected: $expected"; exit 1; }
linked=$(ldd "$bridge")
echo "$linked" | grep -q "libTessaroSDK.so => $kit " || { echo "not linked to $kit:"; echo "$linked"; exit 1; }
if echo "$linked" | grep -q libjvm; then echo "links libjvm:"; echo "$linked"; exit 1; fi
echo "twelve native methods; links $kit; no libjvm"
