#!/bin/bash
# Installs what is missing, builds the client and runs it.
set -euo pipefail
cd "$(dirname "$0")"

./setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target veclient >/dev/null

# Without a display the client still runs, on Qt's offscreen platform.
if [[ -z ${DISPLAY:-} ]]; then export QT_QPA_PLATFORM=offscreen; fi
demo_dir=$(mktemp -d)
trap 'rm -rf "$demo_dir"' EXIT
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
  export XDG_RUNTIME_DIR=$demo_dir/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
cd "$demo_dir"
"$OLDPWD/build/bin/veclient"
