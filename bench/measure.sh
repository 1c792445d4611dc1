# Timing helpers for the benchmark scripts; source it after setting
#   runs   how many timed runs per command (interleaved: 5 at least)
#   work   a scratch directory (use_work_directory below makes one)
# and, when each timed run must start from the same state, before_each_run:
# a command that puts it back, run untimed before each run.
# With BENCH_CPUS set (a taskset list such as 2,3) every timed command runs on
# those cores only, so that a command and its reference share the same ones.
# The benches that talk to the loopback update server do so over https unless
# BENCH_SCHEME=http, client and references alike: the client's endpoint is
# always https in use, and Qt reads a plain-http reply's header a byte per
# system call, which a user never waits for. With BENCH_SCRATCH=journaled the
# scratch directory is a fresh journaled ext4 file system on a loop device:
# without a journal (as / may be here) ext4 scans recently freed inodes for
# every new file, and each bench reset frees thousands right before the timed
# run, a cost that grows run to run and that users' file systems do not have.
# Both need root; the bench then runs in a private mount namespace of its own,
# so that the trust and the mount reach no other program (in the machine's
# own namespace add_test_ca.sh and use_work_directory refuse to mount).

# timed_run <command...>: runs it once; prints its wall time in seconds and its
# peak RSS in KiB, or fails when the command fails. The wall time is taken by
# the shell's clock to the millisecond (time(1) reports steps of 10 ms, too
# coarse for a start of some 20 ms); it includes time(1)'s own start, about a
# millisecond, alike for every command.
timed_run() {
  local pinned=() start end
  [[ -z ${BENCH_CPUS:-} ]] || pinned=(taskset -c "$BENCH_CPUS")
  start=$EPOCHREALTIME
  "${pinned[@]}" /usr/bin/time -v -o "$work/time" "$@" >/dev/null || return
  end=$EPOCHREALTIME
  awk -F': ' -v start="$start" -v end="$end" '/Maximum resident set size/ {kib = $2}
                                              END {printf "%.3f %d\n", end - start, kib}' "$work/time"
}

# median_and_peak: reads "seconds KiB" lines; prints the median time and the
# largest peak.
median_and_peak() {
  sort -g | awk 'NF {t[++n] = $1; if ($2 > peak) peak = $2}
                 END {m = n % 2 ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2; print m, peak}'
}

# measure <command...>: runs it once to warm up, then $runs times; prints the
# median wall time in seconds and the largest peak RSS in KiB. A failing run
# ends the script.
measure() {
  local results=
  "$@" >/dev/null
  for ((run = 0; run < runs; run++)); do
    results+=$(timed_run "$@")$'\n'
  done
  median_and_peak <<<"$results"
}

# measure_interleaved <array name>...: measure for each command held in the
# named arrays, but in rounds of one run of each (A B A B ...), so that a
# change in the machine's load meets all of them alike. Prints one
# "median peak" line per command, in the order given. Keeps each round's times
# for round_ratio and the load before and after for measured_load.
measure_interleaved() {
  local -n measured_command
  local results=() round index
  ((runs >= 5)) || { echo "measure_interleaved: $runs rounds; 5 at least give a median worth reading" >&2; return 1; }
  for measured_command in "$@"; do
    before_run
    "${measured_command[@]}" >/dev/null
  done
  load_average >"$work/load-before"
  for ((round = 0; round < runs; round++)); do
    index=0
    for measured_command in "$@"; do
      before_run
      results[index++]+=$(timed_run "${measured_command[@]}")$'\n'
    done
  done
  load_average >"$work/load-after"
  for ((index = 0; index < $#; index++)); do
    printf %s "${results[index]}" >"$work/rounds-$index"
    median_and_peak <<<"${results[index]}"
  done
}

# before_run: runs $before_each_run, when set, untimed before each run of
# measure_interleaved: a reset of the state every run starts from.
before_run() { [[ -z ${before_each_run:-} ]] || "$before_each_run"; }

# round_ratio <a> <b>: after measure_interleaved, the median over its rounds
# of command a's time over command b's (0 for the first command given), which
# a load that changes between rounds sways less than a ratio of two medians.
round_ratio() {
  paste -d' ' "$work/rounds-$1" "$work/rounds-$2" |
    awk '$3 > 0 {print $1 / $3}' | sort -g |
    awk '{r[++n] = $1} END {if (!n) print "n/a"; else printf "%.2f", n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2}'
}

# round_times <index>: after measure_interleaved, the times of each round of
# one command (0 for the first given), in the order they were taken.
round_times() { cut -d' ' -f1 "$work/rounds-$1" | paste -sd' '; }

# load_average: the machine's load over the last 1, 5 and 15 minutes.
load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# measured_load: the load before and after the last measure_interleaved, and
# the cores the commands were pinned to.
measured_load() {
  echo "  load $(cat "$work/load-before") before, $(cat "$work/load-after") after, on $(nproc --all) cores${BENCH_CPUS:+; pinned to cores $BENCH_CPUS}"
}

# row <label> <median> <peak>
row() { printf '  %-34s %8.3f s %10d KiB\n' "$1" "$2" "$3"; }

# ratio <a> <b>: a / b with two decimals
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "n/a"}'; }

# start_update_server <bench name>: starts the loopback update server on
# $work/scenario.json, signing with $signing_key, and waits for it; sets
# server_pid and base (of BENCH_SCHEME; for https its test CA is trusted from
# then on), and stops the server at exit. The control token goes to
# curl in a file of the private work directory ($work/control-header), not on
# a command line that every local user can read.
start_update_server() {
  python3 "$root/testing/update_server/server.py" --state-dir "$work/server" --signing-key "$signing_key" \
    --scenario "$work/scenario.json" --exit-with-parent >/dev/null &
  server_pid=$!
  stop_at_exit+=("$server_pid")
  local wait
  for ((wait = 0; wait < 600; wait++)); do
    [[ -e $work/server/ready.json ]] && break
    kill -0 "$server_pid" 2>/dev/null || { echo "$1: the update server did not start" >&2; exit 1; }
    sleep 0.1
  done
  base=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2] + "Url"])' \
    "$work/server/ready.json" "$BENCH_SCHEME")
  [[ $BENCH_SCHEME == http ]] || "$root/testing/update_server/add_test_ca.sh" \
    "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["caCert"])' "$work/server/ready.json")"
  python3 -c 'import json, sys; print("X-Control-Token: " + json.load(open(sys.argv[1]))["controlToken"])' \
    "$work/server/ready.json" >"$work/control-header"
}

# require_programs <bench name> <program>...: ends the bench when one is missing.
require_programs() {
  local name=$1 program
  shift
  for program in "$@"; do
    command -v "$program" >/dev/null || { echo "$name: $program is missing; build first" >&2; exit 1; }
  done
}

# enter_private_mounts <bench name> "$0" "$@": checks BENCH_SCHEME and
# BENCH_SCRATCH and, when either needs mounts, runs the bench again, once, in a
# private mount namespace.
enter_private_mounts() {
  local name=$1
  shift
  [[ ${BENCH_SCHEME:=https} == http || $BENCH_SCHEME == https ]] ||
    { echo "$name: BENCH_SCHEME is http or https, not $BENCH_SCHEME" >&2; exit 2; }
  [[ -z ${BENCH_SCRATCH:-} || $BENCH_SCRATCH == journaled ]] ||
    { echo "$name: BENCH_SCRATCH is journaled or unset, not $BENCH_SCRATCH" >&2; exit 2; }
  [[ $BENCH_SCHEME == https || -n ${BENCH_SCRATCH:-} ]] && [[ -z ${VE_BENCH_PRIVATE_MOUNTS:-} ]] || return 0
  (($(id -u) == 0)) ||
    { echo "$name: https and BENCH_SCRATCH need root (BENCH_SCHEME=http runs without)" >&2; exit 1; }
  VE_BENCH_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private "$@"
}

# use_work_directory: a private scratch directory in $work (with
# BENCH_SCRATCH=journaled on a file system of its own), removed at exit after
# the background processes listed in stop_at_exit are stopped.
use_work_directory() {
  [[ -z ${BENCH_SCRATCH:-} ]] || "$root/testing/update_server/in_private_mount_namespace.sh" ||
    { echo "use_work_directory: refused to mount a scratch file system in the machine's own mount namespace" >&2; exit 1; }
  work=$(mktemp -d)
  stop_at_exit=()
  trap stop_bench EXIT
  [[ -n ${BENCH_SCRATCH:-} ]] || return 0
  truncate -s 2G "$work.ext4"
  mkfs.ext4 -q -F "$work.ext4"
  mount -o loop "$work.ext4" "$work"
}
stop_bench() {
  local pid
  # A stopped process's status (or none, for one that is not our child) is
  # not the bench's.
  for pid in "${stop_at_exit[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  # A scratch file system goes whole, with its image.
  [[ -z ${BENCH_SCRATCH:-} ]] || { cd / && umount "$work" && rm -f "$work.ext4"; }
  rm -rf "$work"
}

# bench_setting: how the bench talks to the server and where its scratch is.
bench_setting() {
  echo "Over $BENCH_SCHEME on 127.0.0.1; scratch directory on" \
    "$(if [[ -n ${BENCH_SCRATCH:-} ]]; then echo "a fresh journaled ext4"; else df -T "$work" | awk 'NR == 2 {print $2}'; fi)"
}

# recorded_request_paths: the path and query of each request the update
# server at $base recorded, one a line, for the lean reference.
recorded_request_paths() {
  curl -sf -H @"$work/control-header" "$base/_control/requests" | python3 -c '
import json, sys
for request in json.load(sys.stdin)["requests"]:
    print(request["path"] + "?" + request["query"])
'
}

# request_paths_as_curl_config <file of request paths>: a curl config that
# sends each request again (outputs discarded).
request_paths_as_curl_config() {
  awk -v base="$base" '{printf "url = \"%s%s\"\noutput = /dev/null\n", base, $0}' "$1"
}
