#!/bin/bash
# Installs a build into an empty DESTDIR with cmake --install and checks the
# tree: exactly the five deliverables, the kit's header and pkg-config file,
# the Java declarations of the JNI libraries, the kit's SONAME links, and the
# bridge finding the kit beside itself.
# Usage: install_tree.sh <cmake> <build dir> <destdir> <bindir> <libdir> <includedir> <datadir>
set -euo pipefail
cmake=$1 build=$2 destdir=$3 bindir=$4 libdir=$5 includedir=$6 datadir=$7

rm -rf "$destdir"
DESTDIR=$destdir "$cmake" --install "$build" >/dev/null

expected=$(LC_ALL=C sort <<END
$bindir/Setupgauge
$bindir/veclient
$includedir/TessaroSDK/TessaroInterface.h
$libdir/libTessaroSDK.so -> libTessaroSDK.so.1
$libdir/libTessaroSDK.so.1 -> libTessaroSDK.so.1.0.0
$libdir/libTessaroSDK.so.1.0.0
$libdir/libTouchPanelBridge.so
$libdir/libUsbBridge.so
$libdir/pkgconfig/tessarosdk.pc
$datadir/vellora/java/tavisto/dm/connections/touchpanel/NativeTouchPanel.java
$datadir/vellora/java/tavisto/dm/connections/usb/NativeUSB.java
$datadir/vellora/java/tavisto/dm/deviceapi/SharedMemoryNativeInterface.java
END
)
installed=$(cd "$destdir" && find . ! -type d \( -type l -printf '/%P -> %l\n' -o -printf '/%P\n' \) | LC_ALL=C sort)
status=0
if [[ $installed != "$expected" ]]; then
  echo "installed tree differs (- expected, + installed):"
  diff <(echo "$expected") <(echo "$installed") || true
  status=1
fi

# readelf_field <file> <dynamic tag>: the value in brackets of that tag.
readelf_field() { readelf -dW "$1" | sed -n "s/.*($2) .*\[\(.*\)\]/\1/p"; }
soname=$(readelf_field "$destdir$libdir/libTessaroSDK.so.1.0.0" SONAME)
[[ $soname == libTessaroSDK.so.1 ]] || { echo "libTessaroSDK SONAME: '$soname'"; status=1; }
runpath=$(readelf_field "$destdir$libdir/libTouchPanelBridge.so" RUNPATH)
[[ $runpath == '$ORIGIN' ]] || { echo "libTouchPanelBridge RUNPATH: '$runpath'"; status=1; }
for program in veclient Setupgauge; do
  if readelf -dW "$destdir$bindir/$program" | grep -Eq '\((RPATH|RUNPATH)\)'; then
    echo "$program keeps a build-tree search path"; status=1
  fi
done
(( status == 0 )) && echo "installed: $(wc -l <<<"$installed") files as expected"
exit $status
