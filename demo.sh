#!/bin/bash
# The main job: veclient asks a demo update server on loopback what is new for
# a demo pen at version 1.0, downloads the offered update, checks its checksum
# and signature, installs it and records the new version.
#   ./demo.sh        silent, runs anywhere
#   ./demo.sh --gui  the real windows, on the user's display
set -euo pipefail
cd "$(dirname "$0")"
source_dir=$PWD
gui=false
[[ ${1:-} == --gui ]] && gui=true

echo "== checking the Debian packages the build needs (./setup.sh installs those missing)"
./setup.sh
echo "== configuring the build in build/ (cmake)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "== building veclient in build/ (a few minutes the first time)"
cmake --build build -j"$(nproc)" --target veclient >/dev/null
veclient=$source_dir/build/bin/veclient

# The demo keeps its home, settings and downloads to itself.
demo=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$demo"
}
trap cleanup EXIT
for dir in home config tmp runtime work; do mkdir -m 700 "$demo/$dir"; done
export HOME=$demo/home XDG_CONFIG_HOME=$demo/config TMPDIR=$demo/tmp XDG_RUNTIME_DIR=$demo/runtime
if ! $gui || [[ -z ${DISPLAY:-} ]]; then export QT_QPA_PLATFORM=offscreen; gui=false; fi

echo "== starting the demo update server on loopback"
python3 testing/update_server/server.py --state-dir "$demo/server" \
  --signing-key build/keys/signing-private.pem \
  --scenario testing/update_server/demo/scenario.json --exit-with-parent >/dev/null &
server_pid=$!
for _ in $(seq 300); do [[ -f $demo/server/ready.json ]] && break; sleep 0.1; done
endpoint=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["httpUrl"] + "/api")' \
  "$demo/server/ready.json")

run() {
  local mode=$1; shift
  local options=(-k DEMO-KEY -pc DEMO-PEN -v 1.0 -url "$endpoint" -pk "$source_dir/build/keys/signing-public.pem"
                 -log "$demo/work/veclient.log")
  $gui || options+=(-s)
  (cd "$demo/work" && "$veclient" "$mode" "${options[@]}" "$@") && code=0 || code=$?
}

echo "== veclient -update against the demo update server at $endpoint"
run -update
echo "run code: $code"
echo "installed: $(cat "$HOME/demo-pen-driver.txt" 2>/dev/null || echo nothing)"
echo "recorded version: $(grep -h 'DEMO-PEN\\Version\\Version' "$XDG_CONFIG_HOME/Vellora/Client.conf" | cut -d= -f2)"
echo
echo "== veclient -check: started as 1.0 again, the client now asks about 2.0"
run -check -s
echo "run code: $code (0: nothing new)"
echo
echo "== the log"
cat "$demo/work/veclient.log"
