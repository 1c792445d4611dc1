#!/bin/bash
# Times veclient's runs over every registered product version beside standard
# tools doing the same work, with 100 and with 1,000 registered products, each
# offered one small copy update by the loopback update server:
#  - `veclient -check -s` beside curl fetching the very requests the check
#    sends, six at a time as Qt does;
#  - `veclient -manager -s`, which also downloads each package and copies it
#    into place, beside the same curl requests, curl fetching the packages and
#    one `cp` putting them into place.
# It prints median wall times, the ratio to the standard tools, the growth from
# 100 to 1,000 products (linear: about 10) and peak memory (/usr/bin/time -v).
# Every request tells the server the output of `uname -m`, asked anew each
# time: the time of starting uname as many times, one after another, is
# printed beside them, as what the machine charges for that alone.
#
#   bench/manager_bench.sh [runs]                 (default 3; build veclient first)
#   BUILD=build-release bench/manager_bench.sh 3  (another build directory than build)
#
# Everything runs over plain http on 127.0.0.1, with HOME, XDG_CONFIG_HOME,
# XDG_RUNTIME_DIR and TMPDIR in a scratch directory, which goes at the end.
# Every timed run starts from the same state: the settings store as it was
# after registration and one check, no downloaded or installed package.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$root/build}" && pwd)
runs=${1:-3}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/manager_bench.sh [runs]" >&2; exit 2; }
counts=(100 1000)
package_bytes=16384
veclient=$build/bin/veclient
signing_key=$build/keys/signing-private.pem
public_key=$build/keys/signing-public.pem
source "$root/bench/measure.sh"
require_programs manager_bench "$veclient" /usr/bin/time curl python3 xargs
[[ -r $signing_key ]] || { echo "manager_bench: $signing_key is missing (a build with a release key cannot sign)" >&2; exit 1; }

use_work_directory

trap 'echo "manager_bench: line $LINENO failed" >&2' ERR

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
cd "$work"

key=manager-bench
store=$XDG_CONFIG_HOME/Vellora/Client.conf
download_dir=$TMPDIR/Vellora/$(printf %s "$key" | md5sum | cut -d' ' -f1)
installed=$work/installed   # where the copy updates put their packages
fetched=$work/fetched       # where the standard tools' run puts them first

# Product Pn is offered update Un: package pn.bin, copied to $installed/pn.bin.
python3 - "${counts[-1]}" "$package_bytes" "$installed" >"$work/scenario.json" <<'EOF'
import json, sys
products, size, installed = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
print(json.dumps({
    "packages": {"p%d.bin" % n: {"size": size} for n in range(1, products + 1)},
    "replies": [{"match": {"productCode": "P%d" % n},
                 "product": {"code": "P%d" % n, "name": "Product %d" % n},
                 "version": {"code": "V%d" % n, "name": "Product %d 1.0" % n, "version": "1.0"},
                 "updates": [{"title": "Product %d 2.0" % n, "code": "U%d" % n, "type": 1,
                              "command": "[VE_COPY_COMMAND]",
                              "commandline": '"[VE_FILE]" "%s/p%d.bin"' % (installed, n),
                              "target": {"code": "W%d" % n, "name": "Product %d 2.0" % n, "version": "2.0"},
                              "package": "p%d.bin" % n}]}
                for n in range(1, products + 1)],
}))
EOF
start_update_server manager_bench
control=$base/_control/requests

# reset: puts back the state every timed run starts from.
cat >"$work/reset" <<EOF
#!/bin/bash
set -e
cp "$work/store-snapshot" "$store"
rm -rf "$download_dir" "$installed" "$fetched"
mkdir -p "$installed" "$fetched"
EOF
# fresh <exit code> <command...>: reset, then the command, which must end with
# the code given.
cat >"$work/fresh" <<EOF
#!/bin/bash
set -e
"$work/reset"
expected=\$1
shift
status=0
"\$@" || status=\$?
[[ \$status == "\$expected" ]] || { echo "manager_bench: \$* ended with \$status, not \$expected" >&2; exit 1; }
EOF
# The standard tools' manager run: the requests, the packages, the copies.
cat >"$work/reference" <<EOF
#!/bin/bash
set -euo pipefail
curl -sf --no-progress-meter --parallel --parallel-max 6 -K "\$1"
curl -sf --no-progress-meter -K "\$2"
cp -t "$installed" "$fetched"/*
EOF
chmod +x "$work/reset" "$work/fresh" "$work/reference"

check=("$veclient" -k "$key" -check -s -to 600 -url "$base/api")
manager=("$veclient" -k "$key" -manager -s -to 600 -url "$base/api" -pk "$public_key")
declare -A median
registered=0
for count in "${counts[@]}"; do
  echo "Registering products $((registered + 1)) to $count"
  seq "$((registered + 1))" "$count" | xargs -P "$(nproc)" -I{} "$veclient" -register -k "$key" -pc P{} -v 1.0
  registered=$count

  # One check, untimed: it must find every update, and its requests are the
  # ones curl sends.
  curl -sf -H @"$work/control-header" -X DELETE "$control" >/dev/null
  status=0
  "${check[@]}" || status=$?
  [[ $status == 1 ]] || { echo "manager_bench: veclient -check -s ended with $status, not 1 (updates)" >&2; exit 1; }
  cp "$store" "$work/store-snapshot"
  requests=$work/requests-$count.curl
  recorded_requests_as_curl_config >"$requests"
  sent=$(grep -c '^url' "$requests")
  [[ $sent == "$count" ]] || { echo "manager_bench: the check sent $sent requests, not $count" >&2; exit 1; }
  packages=$work/packages-$count.curl
  for ((n = 1; n <= count; n++)); do
    printf 'url = "%s/packages/p%d.bin"\noutput = "%s/p%d.bin"\n' "$base" "$n" "$fetched" "$n"
  done >"$packages"

  # One manager run, untimed: say what it did if it does not install everything.
  "$work/fresh" 0 "$work/reference" "$requests" "$packages"
  cp -r "$installed" "$work/expected"
  "$work/reset"
  manager_status=0
  "${manager[@]}" || manager_status=$?
  done_count=0
  for ((n = 1; n <= count; n++)); do
    cmp -s "$installed/p$n.bin" "$work/expected/p$n.bin" && done_count=$((done_count + 1))
  done
  rm -rf "$work/expected"
  if [[ $manager_status != 0 || $done_count != "$count" ]]; then
    echo "  note: veclient -manager -s ended with $manager_status and installed $done_count of $count packages;" \
      "its figures below cover only what it did"
  fi

  echo "$count registered products, median of $runs runs"
  read -r ours_time ours_peak < <(measure "$work/fresh" 1 "${check[@]}")
  read -r tool_time tool_peak < <(measure "$work/fresh" 0 \
    curl -sf --no-progress-meter --parallel --parallel-max 6 -K "$requests")
  read -r floor_time floor_peak < <(measure bash -c 'for ((n = 0; n < $1; n++)); do uname -m; done' - "$count")
  row "veclient -check -s" "$ours_time" "$ours_peak"
  row "curl, the same $count requests" "$tool_time" "$tool_peak"
  row "uname -m, $count times in a row" "$floor_time" "$floor_peak"
  echo "  ratio veclient / curl: $(ratio "$ours_time" "$tool_time")   (target: 2 at most)"
  median[check-$count]=$ours_time median[check-tools-$count]=$tool_time

  read -r ours_time ours_peak < <(measure "$work/fresh" "$manager_status" "${manager[@]}")
  read -r tool_time tool_peak < <(measure "$work/fresh" 0 "$work/reference" "$requests" "$packages")
  row "veclient -manager -s" "$ours_time" "$ours_peak"
  row "curl + cp, $count requests and packages" "$tool_time" "$tool_peak"
  echo "  ratio veclient / standard tools: $(ratio "$ours_time" "$tool_time")   (target: 2 at most)"
  median[manager-$count]=$ours_time median[manager-tools-$count]=$tool_time
  echo
done

echo "Growth from ${counts[0]} to ${counts[-1]} products (linear: $((counts[-1] / counts[0])))"
for run in check manager; do
  printf '  %-22s veclient %6s   standard tools %6s\n' "-$run -s" \
    "$(ratio "${median[$run-${counts[-1]}]}" "${median[$run-${counts[0]}]}")" \
    "$(ratio "${median[$run-tools-${counts[-1]}]}" "${median[$run-tools-${counts[0]}]}")"
done
echo "(the loopback server signs every reply with a 4096-bit key, for both sides alike;"
echo " veclient syncs each downloaded package and each installed file to disk, cp does not)"
