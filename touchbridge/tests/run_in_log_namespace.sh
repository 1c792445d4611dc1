#!/bin/sh
# Runs a command in a mount namespace of its own, with /dev overlaid so that
# the test can bind /dev/log and read what the process sends to syslog, and
# with HOME, TMPDIR and the XDG directories in a scratch directory that is
# removed afterwards. Needs root (as these test machines give).
# Usage: run_in_log_namespace.sh <command> [arguments...]
set -eu

if [ "${1:-}" = --inside ]; then
    scratch=$2
    shift 2
    mount -t overlay overlay -o "lowerdir=/dev,upperdir=$scratch/upper,workdir=$scratch/work" /dev
    exec env HOME="$scratch/home" TMPDIR="$scratch/tmp" XDG_CONFIG_HOME="$scratch/config" \
        XDG_RUNTIME_DIR="$scratch/runtime" "$@"
fi

scratch=$(mktemp -d)
mkdir -p "$scratch/upper" "$scratch/work" "$scratch/home" "$scratch/tmp" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"
status=0
unshare --mount --propagation private "$0" --inside "$scratch" "$@" || status=$?
rm -rf "$scratch"
exit $status
