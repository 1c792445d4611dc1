#!/bin/bash
# Interrupt reports per second that reach Java through libUsbBridge, and the
# CPU time and peak memory of the reading process, beside a plain C libusb
# loop reading the same emulated device. Both readers see the device through
# umockdev, which bounds the rate for both alike. The two readers take turns
# (A B A B ...), so that a change in the machine's load meets both alike; it
# prints the medians and the median of each round's ratio.
# Usage: bench/usbbridge_reports.sh [reports per run] [runs, default 5, at least 5]
set -euo pipefail
cd "$(dirname "$0")/.."
reports=${1:-5000}
runs=${2:-5}
((runs >= 5)) || { echo "usbbridge_reports.sh: 5 runs at least give a median worth reading" >&2; exit 2; }

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j4 --target UsbBridge usbbridge_report_bench usbbridge_plain_reader >/dev/null
host=build/bench/usbbridge_report_bench

# median <numbers...>
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }

declare -A rates cpus peaks rate cpu peak
rate_ratios=() cpu_ratios=()
for ((run = 1; run <= runs; run++)); do
  for reader in java plain; do
    line=$("$host" "$reader" "$reports" 2>/dev/null)
    grep -q "received=$reports outOfOrder=0" <<<"$line" || { echo "run failed: $line" >&2; exit 1; }
    rate[$reader]=$(field per_second <<<"$line")
    cpu[$reader]=$(field cpu_seconds <<<"$line")
    rates[$reader]+=" ${rate[$reader]}"
    cpus[$reader]+=" ${cpu[$reader]}"
    peaks[$reader]+=" $(field peak_kb <<<"$line")"
  done
  rate_ratios+=("$(awk -v a="${rate[java]}" -v b="${rate[plain]}" 'BEGIN { print (b > 0 ? a / b : 0) }')")
  cpu_ratios+=("$(awk -v a="${cpu[java]}" -v b="${cpu[plain]}" 'BEGIN { print (b > 0 ? a / b : 0) }')")
done
for reader in java plain; do
  # Word splitting of the collected figures is wanted here.
  # shellcheck disable=SC2086
  rate[$reader]=$(median ${rates[$reader]}) cpu[$reader]=$(median ${cpus[$reader]}) peak[$reader]=$(median ${peaks[$reader]})
done

printf '%-22s %14s %16s %16s\n' reader "reports/s" "CPU s/${reports}" "peak RSS (KiB)"
printf '%-22s %14s %16s %16s\n' "Java + libUsbBridge" "${rate[java]}" "${cpu[java]}" "${peak[java]}"
printf '%-22s %14s %16s %16s\n' "plain libusb loop" "${rate[plain]}" "${cpu[plain]}" "${peak[plain]}"
echo "ratio (ours / plain), median of the rounds: rate $(median "${rate_ratios[@]}"), CPU $(median "${cpu_ratios[@]}")"
echo "load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) cores"
