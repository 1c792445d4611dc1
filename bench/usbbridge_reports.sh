#!/bin/bash
# Interrupt reports per second that reach Java through libUsbBridge, and the
# CPU time and peak memory of the reading process, beside a plain C libusb
# loop reading the same emulated device. Both readers see the device through
# umockdev, which bounds the rate for both alike.
# Usage: bench/usbbridge_reports.sh [reports per run] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
reports=${1:-5000}
runs=${2:-3}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j4 --target UsbBridge usbbridge_report_bench usbbridge_plain_reader >/dev/null
host=build/usbbridge/tests/usbbridge_report_bench

# median <numbers...>
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }

declare -A rate cpu peak
for reader in java plain; do
  rates=() cpus=() peaks=()
  for ((run = 1; run <= runs; run++)); do
    line=$("$host" "$reader" "$reports" 2>/dev/null)
    grep -q "received=$reports outOfOrder=0" <<<"$line" || { echo "run failed: $line" >&2; exit 1; }
    rates+=("$(field per_second <<<"$line")")
    cpus+=("$(field cpu_seconds <<<"$line")")
    peaks+=("$(field peak_kb <<<"$line")")
  done
  rate[$reader]=$(median "${rates[@]}")
  cpu[$reader]=$(median "${cpus[@]}")
  peak[$reader]=$(median "${peaks[@]}")
done

printf '%-22s %14s %16s %16s\n' reader "reports/s" "CPU s/${reports}" "peak RSS (KiB)"
printf '%-22s %14s %16s %16s\n' "Java + libUsbBridge" "${rate[java]}" "${cpu[java]}" "${peak[java]}"
printf '%-22s %14s %16s %16s\n' "plain libusb loop" "${rate[plain]}" "${cpu[plain]}" "${peak[plain]}"
awk -v a="${rate[java]}" -v b="${rate[plain]}" -v c="${cpu[java]}" -v d="${cpu[plain]}" \
  'BEGIN { printf "ratio (ours / plain): rate %.2f, CPU %.2f\n", a / b, (d > 0 ? c / d : 0) }'
