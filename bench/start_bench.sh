#!/bin/bash
# Times what a user waits for before veclient does anything: `veclient -h` and
# a one-product `veclient -check -s` that finds nothing, beside the lean
# reference (build/bench/lean_reference, plain OpenSSL) that does the same
# mandated work: one `uname -m` started with posix_spawn, as the client does
# (every request carries its output), the very request the check sends, and
# the reply's checksum and signature verified; and beside curl sending that
# request alone. Runs are interleaved (A B C A B C ...); it prints median wall
# times, the median of each round's ratio (target: 1.6 at most), the load and
# peak memory (/usr/bin/time -v).
#
#   bench/start_bench.sh [runs]                  (default 15, at least 5; build veclient first)
#   BUILD=build-release bench/start_bench.sh     (another build directory than build)
#   BENCH_CPUS=2,3 bench/start_bench.sh          (every timed run on cores 2 and 3 only)
#   VECLIENT=/elsewhere/veclient bench/start_bench.sh   (another client, e.g. an earlier one)
#   EARLIER=/elsewhere/veclient bench/start_bench.sh    (an earlier client too, in the same rounds)
#   BENCH_SCHEME=http bench/start_bench.sh       (plain http; https by default, see bench/measure.sh)
#
# Everything runs on 127.0.0.1, with HOME, XDG_CONFIG_HOME,
# XDG_RUNTIME_DIR and TMPDIR in a scratch directory, which goes at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$root/build}" && pwd)
runs=${1:-15}
[[ $runs =~ ^[1-9][0-9]*$ ]] && ((runs >= 5)) || { echo "usage: bench/start_bench.sh [runs, 5 at least]" >&2; exit 2; }
veclient=${VECLIENT:-$build/bin/veclient}
lean_reference=$build/bench/lean_reference
signing_key=$build/keys/signing-private.pem
public_key=$build/keys/signing-public.pem
source "$root/bench/measure.sh"
enter_private_mounts start_bench "$0" "$@"
require_programs start_bench "$veclient" "$lean_reference" ${EARLIER:-} /usr/bin/time curl python3 uname
[[ -r $signing_key ]] || { echo "start_bench: $signing_key is missing (a build with a release key cannot sign)" >&2; exit 1; }

use_work_directory
bench_setting

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
cd "$work"

# One product version, for which the server has nothing new.
cat >"$work/scenario.json" <<'EOF'
{"replies": [{"match": {"productCode": "P1"},
              "product": {"code": "P1", "name": "Product 1"},
              "version": {"code": "V1", "name": "Product 1 1.0", "version": "1.0"}}]}
EOF
start_update_server start_bench

key=start-bench
"$veclient" -register -k "$key" -pc P1 -v 1.0
check=("$veclient" -k "$key" -check -s -to 600 -url "$base/api")
curl -sf -H @"$work/control-header" -X DELETE "$base/_control/requests" >/dev/null
"${check[@]}" || { echo "start_bench: veclient -check -s ended with $?, not 0 (nothing new)" >&2; exit 1; }
recorded_request_paths >"$work/request"
request_paths_as_curl_config "$work/request" >"$work/request.curl"
sent=$(grep -c '^url' "$work/request.curl")
[[ $sent == 1 ]] || { echo "start_bench: the check sent $sent requests, not 1" >&2; exit 1; }

echo "Start of veclient, median of $runs interleaved rounds"
help=("$veclient" -h)
ours=("${check[@]}")
reference=("$lean_reference" "$base" "$work/request" "$public_key")
plain=(curl -sf --no-progress-meter -K "$work/request.curl")
EARLIER=${EARLIER:-}
earlier_help=("$EARLIER" "${help[@]:1}")
earlier_check=("$EARLIER" "${check[@]:1}")
{
  read -r help_time help_peak
  read -r check_time check_peak
  read -r reference_time reference_peak
  read -r plain_time plain_peak
  [[ -z $EARLIER ]] || { read -r earlier_help_time earlier_help_peak && read -r earlier_check_time earlier_check_peak; }
} < <(measure_interleaved help ours reference plain ${EARLIER:+earlier_help earlier_check})
row "veclient -h" "$help_time" "$help_peak"
row "veclient -check -s, one product" "$check_time" "$check_peak"
row "lean reference, the same request" "$reference_time" "$reference_peak"
row "curl, the same request alone" "$plain_time" "$plain_peak"
echo "  ratio -h / reference: $(round_ratio 0 2); -check -s / reference: $(round_ratio 1 2) (target: 1.6 at most);" \
  "-check -s / curl: $(round_ratio 1 3)"
echo "  rounds (s): -h $(round_times 0); -check -s $(round_times 1); reference $(round_times 2); curl $(round_times 3)"
measured_load
if [[ -n $EARLIER ]]; then
  row "the earlier veclient -h" "$earlier_help_time" "$earlier_help_peak"
  row "the earlier veclient -check -s" "$earlier_check_time" "$earlier_check_peak"
  echo "  ratio veclient / the earlier one: -h $(round_ratio 0 4); -check -s $(round_ratio 1 5)"
  echo "  rounds (s): earlier -h $(round_times 4); earlier -check -s $(round_times 5)"
fi
