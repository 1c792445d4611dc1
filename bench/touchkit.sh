#!/bin/bash
# libTessaroSDK benchmarks: decoded touch reports per second (Google Benchmark,
# beside a plain copy of the report), and report-to-callback latency on an
# emulated frame beside a plain blocking read() loop on the same node, with
# the peak memory of that run.
# Usage: bench/touchkit.sh [build directory, default build] [reports per run, default 5000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
reports=${2:-5000}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target touchkit_decode_bench touchkit_latency_bench >/dev/null

echo "== decoded reports per second (format 0 old IR, 1 IR, 2 IR with width data, 3 E series, 4 OI)"
"$build/bench/touchkit_decode_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.3 2>/dev/null | grep -E "_median|^Benchmark|^-"

echo "== report-to-callback latency, 3 runs of $reports reports"
for run in 1 2 3; do
    /usr/bin/time -f "peak memory %M KiB" "$build/bench/touchkit_latency_bench" "$reports"
done
