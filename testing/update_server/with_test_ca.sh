#!/bin/bash
# Runs a command that trusts the test CA in addition to the system's CAs,
# without changing the machine for anyone else: add_test_ca.sh, in a private
# mount namespace.
#
#   with_test_ca.sh <ca.pem> -- <command> [arguments...]
#
# Needs root; without it, unprivileged user namespaces, and the command then
# runs as root of its own user namespace (uid 0 inside, the caller outside).
set -euo pipefail

usage() { echo "usage: $0 <ca.pem> -- <command> [arguments...]" >&2; exit 2; }
(( $# >= 3 )) && [[ $2 == -- ]] || usage
ca=$1
shift 2

namespace=(unshare --mount --propagation private)
(( $(id -u) == 0 )) || namespace+=(--user --map-root-user)

exec "${namespace[@]}" /bin/bash -euo pipefail -c '
  "$1" "$2"
  shift 2
  exec "$@"
' with_test_ca "$(dirname "$0")/add_test_ca.sh" "$ca" "$@"
