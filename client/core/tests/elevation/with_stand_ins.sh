#!/bin/sh
# Runs a command with stand-ins for the given elevation programs in /usr/bin
# and none of the others, and with <work dir> reachable as /mnt/work.
# Needs root and a private mount namespace: run it under "unshare -m".
#   with_stand_ins.sh <work dir> <stand-in> [gksudo|kdesudo|pkexec ...] -- <command...>
set -eu
work=$1
stand_in=$2
shift 2

mount -t tmpfs -o mode=0755 ve-elevation /mnt
mkdir /mnt/upper /mnt/overlay /mnt/work
mount -t overlay overlay -o lowerdir=/usr/bin,upperdir=/mnt/upper,workdir=/mnt/overlay /usr/bin
mount --bind "$work" /mnt/work

rm -f /usr/bin/gksudo /usr/bin/kdesudo /usr/bin/pkexec
while [ "$1" != "--" ]; do
  install -m 0755 "$stand_in" "/usr/bin/$1"
  shift
done
shift
cd /mnt/work
exec "$@"
