#!/bin/bash
# libTessaroSDK benchmarks: decoded touch reports per second (Google Benchmark,
# beside a plain copy of the report, repetitions interleaved at random), and
# report-to-callback latency on an emulated frame beside a plain blocking
# read() loop on the same node: each run measures both, one after the other,
# so the runs interleave them (A B A B ...); it prints the median p50 and p99
# of each and the median of each run's ratio, with the peak memory of a run.
# Usage: bench/touchkit.sh [build directory, default build] [reports per run, default 5000] [runs, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
reports=${2:-5000}
runs=${3:-5}
((runs >= 5)) || { echo "touchkit.sh: 5 runs at least give a median worth reading" >&2; exit 2; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target touchkit_decode_bench touchkit_latency_bench >/dev/null

echo "== decoded reports per second (format 0 old IR, 1 IR, 2 IR with width data, 3 E series, 4 OI)"
"$build/bench/touchkit_decode_bench" --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.3 2>/dev/null | grep -E "_median|^Benchmark|^-"

echo "== report-to-callback latency, $runs runs of $reports reports"
# median <numbers...>
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# figure <p50|p99> <line>: the figure in microseconds from one line of the latency bench.
figure() { sed -n "s/.* $1 *\([0-9.]*\) us.*/\1/p" <<<"$2"; }
kit50=() kit99=() plain50=() plain99=() ratios=() peaks=()
for ((run = 1; run <= runs; run++)); do
  output=$(/usr/bin/time -f "peak %M" "$build/bench/touchkit_latency_bench" "$reports" 2>&1)
  kit=$(grep '^libTessaroSDK callback' <<<"$output")
  plain=$(grep '^plain read() loop' <<<"$output")
  [[ -n $kit && -n $plain ]] || { echo "run failed: $output" >&2; exit 1; }
  kit50+=("$(figure p50 "$kit")") kit99+=("$(figure p99 "$kit")")
  plain50+=("$(figure p50 "$plain")") plain99+=("$(figure p99 "$plain")")
  ratios+=("$(awk -v a="${kit50[-1]}" -v b="${plain50[-1]}" 'BEGIN { print (b > 0 ? a / b : 0) }')")
  peaks+=("$(sed -n 's/^peak //p' <<<"$output")")
done
printf '%-24s %12s %12s\n' reader "p50 (us)" "p99 (us)"
printf '%-24s %12s %12s\n' "libTessaroSDK callback" "$(median "${kit50[@]}")" "$(median "${kit99[@]}")"
printf '%-24s %12s %12s\n' "plain read() loop" "$(median "${plain50[@]}")" "$(median "${plain99[@]}")"
echo "ratio of p50 (kit / plain), median of the runs: $(median "${ratios[@]}"); peak memory of a run: $(median "${peaks[@]}") KiB"
echo "load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) cores"
