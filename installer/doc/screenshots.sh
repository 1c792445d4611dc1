#!/bin/bash
# Remakes the screenshots of the licence dialog and the progress window in
# this folder, from a sample package on a private X server.
#   installer/doc/screenshots.sh [build dir]    (default: build)
set -euo pipefail
doc=$(cd "$(dirname "$0")" && pwd)
setupgauge=$(realpath "${1:-$doc/../../build}")/bin/Setupgauge
[[ -x $setupgauge ]] || { echo "build Setupgauge first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
installer_pid=
# The killed programs end with a signal's status, which must not end the
# cleanup before the X server and the work folder are gone.
cleanup() {
  [[ -n $installer_pid ]] && kill "$installer_pid" 2>/dev/null && { wait "$installer_pid" 2>/dev/null || true; }
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && { wait "$xvfb_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export HOME=$work XDG_CONFIG_HOME=$work TMPDIR=$work XDG_RUNTIME_DIR=$work

mkdir eula
cat > eula/English <<'TEXT'
END-USER LICENSE AGREEMENT

Please read this agreement carefully before installing the driver software of
your Vellora pen tablet or touch frame. By pressing "Accept" you agree to be
bound by its terms.

1. Licence. You may install and use the software on any computer to which a
Vellora device is connected.

2. Restrictions. You may not sell, rent or sublicense the software.

3. No warranty. The software is provided "as is", without warranty of any kind.
TEXT
echo "Lizenzvertrag für Endbenutzer" > eula/Deutsch
echo "Contrat de licence utilisateur final" > "eula/Français"
cat > installer <<'SCRIPT'
#title=Vellora Driver Setup
#text=Installing the tablet driver
#progress=0.6
#script_start
echo "Copying libUsbBridge.so"
sleep 30
#script_end
SCRIPT

exec {display_fd}< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null & echo $!)
read -r -u "$display_fd" xvfb_pid
read -r -u "$display_fd" display_number
export DISPLAY=:$display_number

"$setupgauge" >/dev/null &
installer_pid=$!
dialog=$(xdotool search --sync --onlyvisible --name '^License Agreement$' | head -1)
sleep 1
import -window "$dialog" "$doc/licence-dialog.png"
xdotool mousemove --window "$dialog" 300 573 click 1
progress=$(xdotool search --sync --onlyvisible --name '^Vellora Driver Setup$' | head -1)
sleep 2
import -window "$progress" "$doc/progress-window.png"
echo "wrote $doc/licence-dialog.png and $doc/progress-window.png"
