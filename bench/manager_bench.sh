#!/bin/bash
# Times veclient's runs over every registered product version beside
# references that do the same mandated work, with 100 and with 1,000
# registered products, each offered one small copy update by the loopback
# update server. Every request carries the output of `uname -m`, started anew
# for each request, and every reply and package must pass its checksum and
# signature, so the lean reference (build/bench/lean_reference, plain
# OpenSSL) does the same: `uname -m` started with posix_spawn once per
# product, four at a time, as the client does, while one kept-alive connection
# sends the requests and each reply is verified.
#  - `veclient -check -s` beside plain curl sending the very requests the check
#    sends, six at a time as Qt does, and beside the lean reference;
#  - `veclient -manager -s`, which also downloads each package, checks it,
#    syncs it, copies it into place and syncs the copy, beside plain curl + cp
#    (nothing started, verified or synced), and beside the lean reference
#    taking one package after another over its connection (fetch, verify,
#    write, fsync, copy, fsync).
# Runs are interleaved (A B C A B C ...); it prints median wall times, the
# median of each round's ratio, the load, the growth from 100 to 1,000
# products (linear: about 10) and peak memory (/usr/bin/time -v).
#
#   bench/manager_bench.sh [runs]                 (default 5, at least 5; build veclient first)
#   BUILD=build-release bench/manager_bench.sh 7  (another build directory than build)
#   BENCH_CPUS=2,3 bench/manager_bench.sh         (every timed run on cores 2 and 3 only)
#   VECLIENT=/elsewhere/veclient bench/manager_bench.sh   (another client, e.g. an earlier one)
#   EARLIER=/elsewhere/veclient bench/manager_bench.sh    (an earlier client too, in the same rounds)
#   COUNTS="100" bench/manager_bench.sh           (other product counts, ascending)
#
#   BENCH_SCHEME=http bench/manager_bench.sh      (plain http; https by default, see bench/measure.sh)
#   BENCH_SCRATCH=journaled bench/manager_bench.sh (scratch on a fresh journaled ext4, see bench/measure.sh)
#
# Everything runs on 127.0.0.1, with HOME, XDG_CONFIG_HOME,
# XDG_RUNTIME_DIR and TMPDIR in a scratch directory, which goes at the end.
# Every timed run starts from the same state, put back untimed before it: the
# settings store as it was after registration and one check, no downloaded or
# installed package.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$root/build}" && pwd)
runs=${1:-5}
[[ $runs =~ ^[1-9][0-9]*$ ]] && ((runs >= 5)) || { echo "usage: bench/manager_bench.sh [runs, 5 at least]" >&2; exit 2; }
read -r -a counts <<<"${COUNTS:-100 1000}"
package_bytes=16384
veclient=${VECLIENT:-$build/bin/veclient}
reference=$build/bench/lean_reference
signing_key=$build/keys/signing-private.pem
public_key=$build/keys/signing-public.pem
source "$root/bench/measure.sh"
enter_private_mounts manager_bench "$0" "$@"
require_programs manager_bench "$veclient" "$reference" ${EARLIER:-} /usr/bin/time curl python3 xargs uname
[[ -r $signing_key ]] || { echo "manager_bench: $signing_key is missing (a build with a release key cannot sign)" >&2; exit 1; }

use_work_directory
bench_setting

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
fetched=$work/fetched       # where the references put them first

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

# reset: puts back the state every timed run starts from (untimed).
cat >"$work/reset" <<EOF
#!/bin/bash
set -e
cp "$work/store-snapshot" "$store"
rm -rf "$download_dir" "$installed" "$fetched"
mkdir -p "$installed" "$fetched"
EOF
# expect <exit code> <command...>: the command, which must end with the code given.
cat >"$work/expect" <<'EOF'
#!/bin/bash
expected=$1
shift
status=0
"$@" || status=$?
[[ $status == "$expected" ]] || { echo "manager_bench: $* ended with $status, not $expected" >&2; exit 1; }
EOF
# plain-reference <requests' curl config> <packages' curl config>: the
# requests, the packages and one cp, nothing synced.
cat >"$work/plain-reference" <<EOF
#!/bin/bash
set -euo pipefail
curl -sf --no-progress-meter --parallel --parallel-max 6 -K "\$1"
curl -sf --no-progress-meter -K "\$2"
cp -t "$installed" "$fetched"/*
EOF
chmod +x "$work/reset" "$work/expect" "$work/plain-reference"
before_each_run=$work/reset

check=("$veclient" -k "$key" -check -s -to 600 -url "$base/api")
manager=("$veclient" -k "$key" -manager -s -to 600 -url "$base/api" -pk "$public_key")
EARLIER=${EARLIER:-}
earlier_check=("$EARLIER" "${check[@]:1}")
earlier_manager=("$EARLIER" "${manager[@]:1}")
# compare_with_earlier: with EARLIER set, its row and ratio after a measure_interleaved.
compare_with_earlier() {
  [[ -n $EARLIER ]] || return 0
  row "the earlier veclient" "$earlier_time" "$earlier_peak"
  echo "  ratio veclient / the earlier one: $(round_ratio 0 3); the earlier one / reference: $(round_ratio 3 2)"
  echo "  rounds (s): the earlier veclient $(round_times 3)"
}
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
  paths=$work/requests-$count
  requests=$paths.curl
  recorded_request_paths >"$paths"
  request_paths_as_curl_config "$paths" >"$requests"
  sent=$(grep -c '^url' "$requests")
  [[ $sent == "$count" ]] || { echo "manager_bench: the check sent $sent requests, not $count" >&2; exit 1; }
  packages=$work/packages-$count.curl
  for ((n = 1; n <= count; n++)); do
    printf 'url = "%s/packages/p%d.bin"\noutput = "%s/p%d.bin"\n' "$base" "$n" "$fetched" "$n"
  done >"$packages"

  # One manager run, untimed: say what it did if it does not install everything.
  lean_check=("$reference" "$base" "$paths" "$public_key")
  lean_manager=("${lean_check[@]}" "$public_key" "$fetched" "$installed")
  "$work/reset"
  "${lean_manager[@]}"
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

  echo "$count registered products, median of $runs interleaved rounds"
  ours=("$work/expect" 1 "${check[@]}")
  plain=("$work/expect" 0 curl -sf --no-progress-meter --parallel --parallel-max 6 -K "$requests")
  lean=("$work/expect" 0 "${lean_check[@]}")
  earlier=("$work/expect" 1 "${earlier_check[@]}")
  {
    read -r ours_time ours_peak
    read -r plain_time plain_peak
    read -r lean_time lean_peak
    [[ -z $EARLIER ]] || read -r earlier_time earlier_peak
  } < <(measure_interleaved ours plain lean ${EARLIER:+earlier})
  row "veclient -check -s" "$ours_time" "$ours_peak"
  row "curl, the same $count requests" "$plain_time" "$plain_peak"
  row "lean reference, $count requests" "$lean_time" "$lean_peak"
  echo "  ratio veclient / lean reference: $(round_ratio 0 2) (target: 1.15 at most); veclient / curl: $(round_ratio 0 1)"
  echo "  rounds (s): veclient $(round_times 0); lean reference $(round_times 2)"
  compare_with_earlier
  measured_load
  median[check-$count]=$ours_time median[check-lean-$count]=$lean_time

  ours=("$work/expect" "$manager_status" "${manager[@]}")
  plain=("$work/expect" 0 "$work/plain-reference" "$requests" "$packages")
  lean_install=("$work/expect" 0 "${lean_manager[@]}")
  earlier=("$work/expect" "$manager_status" "${earlier_manager[@]}")
  {
    read -r ours_time ours_peak
    read -r plain_time plain_peak
    read -r lean_install_time lean_install_peak
    [[ -z $EARLIER ]] || read -r earlier_time earlier_peak
  } < <(measure_interleaved ours plain lean_install ${EARLIER:+earlier})
  row "veclient -manager -s" "$ours_time" "$ours_peak"
  row "curl + cp, $count requests, packages" "$plain_time" "$plain_peak"
  row "lean reference, packages too" "$lean_install_time" "$lean_install_peak"
  echo "  ratio veclient / lean reference: $(round_ratio 0 2) (target: 1.3 at most); veclient / curl + cp: $(round_ratio 0 1)"
  echo "  rounds (s): veclient $(round_times 0); lean reference $(round_times 2)"
  compare_with_earlier
  measured_load
  median[manager-$count]=$ours_time median[manager-lean-$count]=$lean_install_time
  echo
done

if ((${#counts[@]} > 1)); then
  echo "Growth from ${counts[0]} to ${counts[-1]} products (linear: $((counts[-1] / counts[0])))"
  for run in check manager; do
    printf '  %-22s veclient %6s   lean reference %6s\n' "-$run -s" \
      "$(ratio "${median[$run-${counts[-1]}]}" "${median[$run-${counts[0]}]}")" \
      "$(ratio "${median[$run-lean-${counts[-1]}]}" "${median[$run-lean-${counts[0]}]}")"
  done
fi
echo "(the loopback server signs each distinct reply once, with a 4096-bit key, for all alike;"
echo " veclient and the lean reference sync each package and each installed file to disk, cp does not)"
