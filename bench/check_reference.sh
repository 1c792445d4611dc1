#!/bin/bash
# The like-for-like reference of a check over many product versions: curl
# sends the requests, six at a time as Qt does, while `uname -m` is started
# once per product version, four at a time as veclient does (every request
# carries its output).
#   bench/check_reference.sh <curl config of the requests> <count>
set -euo pipefail
seq "$2" | xargs -P 4 -I{} uname -m >/dev/null &
curl -sf --no-progress-meter --parallel --parallel-max 6 -K "$1"
wait $!
