#!/bin/bash
# The installed Java declarations compile with a loader main; a Java virtual
# machine then loads libUsbBridge and libTouchPanelBridge through them from
# the installed library directory, then the bridge and the kit copied alone to
# a fresh directory: the bridge finds the kit beside itself.
# Usage: java_load.sh <java> <javac> <loader source> <installed Java sources> <installed libdir>
set -euo pipefail
java=$1 javac=$2 loader=$3 declarations=$4 libdir=$5
fresh=$(mktemp -d)
classes=$fresh/classes
trap 'rm -rf "$fresh"' EXIT

mapfile -t sources < <(find "$declarations" -name '*.java')
"$javac" -Xlint:all -Werror -d "$classes" "$loader" "${sources[@]}"

load() {
  echo "== java.library.path=$1"
  "$java" -Xcheck:jni -XX:-UsePerfData -Djava.library.path="$1" -cp "$classes" LoadInstalled
}
load "$libdir"
cp "$libdir/libUsbBridge.so" "$libdir/libTouchPanelBridge.so" "$fresh/"
cp -L "$libdir/libTessaroSDK.so.1" "$fresh/"
load "$fresh"
