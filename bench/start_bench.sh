#!/bin/bash
# Times what a user waits for before veclient does anything: `veclient -h` and
# a one-product `veclient -check -s` that finds nothing, beside the reference
# that does the same mandated work with standard tools: one `uname -m` start
# (every request carries its output) and curl sending the very request the
# check sends. Runs are interleaved (A B C A B C ...); it prints median wall
# times, the median of each round's ratio (target: 2.5 at most), the load and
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
signing_key=$build/keys/signing-private.pem
source "$root/bench/measure.sh"
enter_private_mounts start_bench "$0" "$@"
require_programs start_bench "$veclient" ${EARLIER:-} /usr/bin/time curl python3 uname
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
recorded_requests_as_curl_config >"$work/request.curl"
sent=$(grep -c '^url' "$work/request.curl")
[[ $sent == 1 ]] || { echo "start_bench: the check sent $sent requests, not 1" >&2; exit 1; }

# The reference: the uname -m start the request needs, then the request.
cat >"$work/reference" <<'EOF'
#!/bin/bash
set -euo pipefail
uname -m >/dev/null
curl -sf --no-progress-meter -K "$1"
EOF
chmod +x "$work/reference"

echo "Start of veclient, median of $runs interleaved rounds"
help=("$veclient" -h)
ours=("${check[@]}")
reference=("$work/reference" "$work/request.curl")
EARLIER=${EARLIER:-}
earlier_help=("$EARLIER" "${help[@]:1}")
earlier_check=("$EARLIER" "${check[@]:1}")
{
  read -r help_time help_peak
  read -r check_time check_peak
  read -r reference_time reference_peak
  [[ -z $EARLIER ]] || { read -r earlier_help_time earlier_help_peak && read -r earlier_check_time earlier_check_peak; }
} < <(measure_interleaved help ours reference ${EARLIER:+earlier_help earlier_check})
row "veclient -h" "$help_time" "$help_peak"
row "veclient -check -s, one product" "$check_time" "$check_peak"
row "uname -m + curl, the same request" "$reference_time" "$reference_peak"
echo "  ratio -h / reference: $(round_ratio 0 2); -check -s / reference: $(round_ratio 1 2) (target: 2.5 at most)"
echo "  rounds (s): -h $(round_times 0); -check -s $(round_times 1); reference $(round_times 2)"
measured_load
if [[ -n $EARLIER ]]; then
  row "the earlier veclient -h" "$earlier_help_time" "$earlier_help_peak"
  row "the earlier veclient -check -s" "$earlier_check_time" "$earlier_check_peak"
  echo "  ratio veclient / the earlier one: -h $(round_ratio 0 3); -check -s $(round_ratio 1 4)"
  echo "  rounds (s): earlier -h $(round_times 3); earlier -check -s $(round_times 4)"
fi
