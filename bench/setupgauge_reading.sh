#!/bin/bash
# Setupgauge's reading runner against plain bash on the same script: a block
# that prints 10,000 lines. Prints the median wall time of several runs, the
# ratio to bash, and the peak memory of one run.
#   bench/setupgauge_reading.sh [build dir]    (default: build)
# The window run needs Xvfb; the script starts its own and stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
setupgauge=$(realpath "${1:-build}")/bin/Setupgauge
[[ -x $setupgauge ]] || { echo "build Setupgauge first: cmake --build build --target Setupgauge" >&2; exit 1; }
runs=9
lines=10000

source bench/measure.sh
use_work_directory
cd "$work"
export HOME=$work XDG_CONFIG_HOME=$work TMPDIR=$work XDG_RUNTIME_DIR=$work

printf 'seq -f "line %%g of the benchmark output" %d\n' "$lines" > plain.sh
printf '#script_start\nseq -f "line %%g of the benchmark output" %d\n#script_end\n#Setupgauge_Exit\n' "$lines" > window.sh
printf '#Setupgauge_Exit\n' > startup.sh

# A private X server for the window run.
exec {display_fd}< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo $!)
read -r -u "$display_fd" xvfb_pid
stop_at_exit+=("$xvfb_pid")
read -r -u "$display_fd" display_number
export DISPLAY=:$display_number

# median_ms <command...>: the median wall time of $runs runs, in milliseconds.
median_ms() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local start=$(date +%s%N)
    "$@" >/dev/null
    times+=($(( ($(date +%s%N) - start) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

# peak_kb <command...>: the peak resident memory of one run.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

# Every run must print every line.
check() {
  local count
  count=$("$@" | grep -c '^line ' || true)
  [[ $count == "$lines" ]] || { echo "$* printed $count of $lines lines" >&2; exit 1; }
}

check bash plain.sh
check "$setupgauge" -s -f plain.sh
check "$setupgauge" -eulaaccepted -f window.sh

bash_ms=$(median_ms bash plain.sh)
silent_ms=$(median_ms "$setupgauge" -s -f plain.sh)
window_ms=$(median_ms "$setupgauge" -eulaaccepted -f window.sh)
startup_ms=$(median_ms "$setupgauge" -eulaaccepted -f startup.sh)

echo "$lines lines, median of $runs runs"
printf '%-40s %8s %8s %10s\n' "run" "ms" "ratio" "peak KiB"
ms_row() { printf '%-40s %8s %8s %10s\n' "$1" "$2" "$(ratio "$2" "$bash_ms")" "$3"; }
ms_row "bash plain.sh" "$bash_ms" "$(peak_kb bash plain.sh)"
ms_row "Setupgauge -s (reading runner)" "$silent_ms" "$(peak_kb "$setupgauge" -s -f plain.sh)"
ms_row "Setupgauge window (reading runner)" "$window_ms" "$(peak_kb "$setupgauge" -eulaaccepted -f window.sh)"
ms_row "Setupgauge window, no block (start-up)" "$startup_ms" "$(peak_kb "$setupgauge" -eulaaccepted -f startup.sh)"
