#!/bin/bash
# Ends with 0 when the caller's mounts reach no other program of the machine:
# it runs in a user namespace of its own (which cannot mount for the machine),
# or in a mount namespace that one of its ancestors does not share (one made
# for it, as `unshare --mount` does). Ends with 1 in the namespace the machine
# runs in, so that a script refuses to mount there.
#
#   in_private_mount_namespace.sh && mount ...
set -euo pipefail

# The first user namespace maps every id onto itself.
awk '$1 == 0 && $2 == 0 && $3 == 4294967295 {first = 1} END {exit first}' /proc/self/uid_map && exit 0

# Process 1's namespace may be hidden from root here; an ancestor that this
# namespace was made below is enough.
own=$(readlink /proc/self/ns/mnt)
pid=$PPID
while ((pid > 1)); do
  theirs=$(readlink "/proc/$pid/ns/mnt" 2>/dev/null) || theirs=$own
  [[ $theirs == "$own" ]] || exit 0
  pid=$(sed 's/.*) //' "/proc/$pid/stat" | cut -d' ' -f2)
done
theirs=$(readlink /proc/1/ns/mnt 2>/dev/null) || theirs=$own
[[ $theirs != "$own" ]]
