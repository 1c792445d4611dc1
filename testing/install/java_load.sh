#!/bin/bash
# A Java virtual machine loads libUsbBridge and libTouchPanelBridge from the
# installed library directory, then the bridge and the kit copied alone to a
# fresh directory: the bridge finds the kit beside itself.
# Usage: java_load.sh <java> <class dir> <installed libdir>
set -euo pipefail
java=$1 classes=$2 libdir=$3
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT

load() {
  echo "== java.library.path=$1"
  "$java" -Xcheck:jni -XX:-UsePerfData -Djava.library.path="$1" -cp "$classes" LoadInstalled
}
load "$libdir"
cp "$libdir/libUsbBridge.so" "$libdir/libTouchPanelBridge.so" "$fresh/"
cp -L "$libdir/libTessaroSDK.so.1" "$fresh/"
load "$fresh"
