#!/bin/sh
# The bridge links our kit and never libjvm.
# Usage: check_links.sh <libTouchPanelBridge.so> <libTessaroSDK.so>
set -eu
bridge=$1
kit=$(readlink -f "$2")
linked=$(ldd "$bridge")
found=$(echo "$linked" | awk '$1 == "libTessaroSDK.so.1" {print $3}')
[ -n "$found" ] && [ "$(readlink -f "$found")" = "$kit" ] || { echo "not linked to $kit:"; echo "$linked"; exit 1; }
if echo "$linked" | grep -q libjvm; then echo "links libjvm:"; echo "$linked"; exit 1; fi
echo "links $kit; no libjvm"
