#!/bin/bash
# Runs a command that trusts the test CA in addition to the system's CAs,
# without changing the machine for anyone else: in a private mount namespace a
# tmpfs holding a copy of /etc/ssl/certs plus the test CA (under its hashed
# name, and appended to the bundle) covers /etc/ssl/certs.
#
#   with_test_ca.sh <ca.pem> -- <command> [arguments...]
#
# Needs root; without it, unprivileged user namespaces, and the command then
# runs as root of its own user namespace (uid 0 inside, the caller outside).
set -euo pipefail

usage() { echo "usage: $0 <ca.pem> -- <command> [arguments...]" >&2; exit 2; }
(( $# >= 3 )) && [[ $2 == -- ]] || usage
ca=$(realpath -- "$1")
shift 2
openssl x509 -in "$ca" -noout >/dev/null || { echo "$0: $ca is no PEM certificate" >&2; exit 2; }

namespace=(unshare --mount --propagation private)
(( $(id -u) == 0 )) || namespace+=(--user --map-root-user)

# The inner shell reads the original directory through its working
# directory, which the tmpfs mounted over the path does not hide.
exec "${namespace[@]}" /bin/bash -euo pipefail -c '
  ca=$1; back=$PWD; shift
  cd /etc/ssl/certs
  mount -t tmpfs -o mode=0755 vellora-test-ca /etc/ssl/certs
  cp -R -P --preserve=mode,timestamps . /etc/ssl/certs/
  cp "$ca" /etc/ssl/certs/vellora-test-ca.pem
  hash=$(openssl x509 -in "$ca" -noout -hash)
  n=0
  while [[ -e /etc/ssl/certs/$hash.$n ]]; do n=$((n + 1)); done
  ln -s vellora-test-ca.pem "/etc/ssl/certs/$hash.$n"
  cat "$ca" >> /etc/ssl/certs/ca-certificates.crt
  cd "$back"
  exec "$@"
' with_test_ca "$ca" "$@"
