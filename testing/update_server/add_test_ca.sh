#!/bin/bash
# Makes every program of the caller's mount namespace trust the test CA in
# addition to the system's CAs: a tmpfs holding a copy of /etc/ssl/certs plus
# the test CA (under its hashed name, and appended to the bundle) covers
# /etc/ssl/certs. Only in a private mount namespace (with_test_ca.sh makes
# one), never in the machine's own.
#
#   add_test_ca.sh <ca.pem>
set -euo pipefail

(( $# == 1 )) || { echo "usage: $0 <ca.pem>" >&2; exit 2; }
ca=$(realpath -- "$1")
openssl x509 -in "$ca" -noout >/dev/null || { echo "$0: $ca is no PEM certificate" >&2; exit 2; }
"$(dirname "$0")/in_private_mount_namespace.sh" ||
  { echo "$0: refused in the machine's own mount namespace (with_test_ca.sh makes a private one)" >&2; exit 1; }

# The original directory is read through the working directory, which the
# tmpfs mounted over the path does not hide.
cd /etc/ssl/certs
mount -t tmpfs -o mode=0755 vellora-test-ca /etc/ssl/certs
cp -R -P --preserve=mode,timestamps . /etc/ssl/certs/
cp "$ca" /etc/ssl/certs/vellora-test-ca.pem
hash=$(openssl x509 -in "$ca" -noout -hash)
n=0
while [[ -e /etc/ssl/certs/$hash.$n ]]; do n=$((n + 1)); done
ln -s vellora-test-ca.pem "/etc/ssl/certs/$hash.$n"
cat "$ca" >>/etc/ssl/certs/ca-certificates.crt
