# Timing helpers for the benchmark scripts; source it after setting
#   runs   how many timed runs per command
#   work   a scratch directory
# measure <command...>: runs it once to warm up, then $runs times; prints the
# median wall time in seconds and the largest peak RSS in KiB. A failing run
# ends the script.
measure() {
  local times=() peak=0 seconds kib
  "$@" >/dev/null
  for ((run = 0; run < runs; run++)); do
    /usr/bin/time -v -o "$work/time" "$@" >/dev/null
    seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$work/time")
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
    times+=("$seconds")
    ((kib > peak)) && peak=$kib
  done
  printf '%s\n' "${times[@]}" | sort -g |
    awk -v peak="$peak" '{t[NR] = $1} END {m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; print m, peak}'
}

# row <label> <median> <peak>
row() { printf '  %-34s %8.2f s %10d KiB\n' "$1" "$2" "$3"; }

# ratio <a> <b>: a / b with two decimals
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "n/a"}'; }
