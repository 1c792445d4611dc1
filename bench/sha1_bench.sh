#!/bin/bash
# Times veclient's file checksum and package signature check beside the
# standard tools, in interleaved runs: median wall time, the ratio and the peak
# resident memory (from /usr/bin/time -v).
#  1. `veclient -sha1` beside `sha1sum` and `openssl dgst -sha1` on a file of
#     SIZE_MIB (default 1024) MiB of random bytes;
#  2. the signature check as the update runner makes it (build/bench/signature_bench)
#     beside `openssl dgst -verify` with the same digest, on that file and on
#     one of BIG_MIB (default 3072) MiB, beyond what one byte array holds.
#
#   bench/sha1_bench.sh [build directory]          (default: build; build it first)
#   RUNS=9 SIZE_MIB=512 BIG_MIB=4096 bench/sha1_bench.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
size_mib=${SIZE_MIB:-1024}
big_mib=${BIG_MIB:-3072}
veclient=$build/bin/veclient
verifier=$build/bench/signature_bench
source "$root/bench/measure.sh"
require_programs sha1_bench "$veclient" "$verifier" /usr/bin/time
use_work_directory

echo "Making files of ${size_mib} MiB and ${big_mib} MiB of random bytes in $work"
head -c "${size_mib}M" /dev/urandom >"$work/${size_mib}.bin"
head -c "${big_mib}M" /dev/urandom >"$work/${big_mib}.bin"
file=$work/${size_mib}.bin

ours=$("$veclient" -sha1 "$file" | cut -d' ' -f1)
theirs=$(sha1sum "$file" | cut -d' ' -f1)
[[ $ours == "$theirs" ]] || { echo "sha1_bench: checksums differ: $ours $theirs" >&2; exit 1; }

echo
echo "SHA-1 of a ${size_mib} MiB file, median of $runs interleaved runs"
ours=("$veclient" -sha1 "$file")
coreutils=(sha1sum "$file")
openssl_dgst=(openssl dgst -sha1 "$file")
{
  read -r ours_time ours_peak
  read -r coreutils_time coreutils_peak
  read -r openssl_time openssl_peak
} < <(measure_interleaved ours coreutils openssl_dgst)
row "veclient -sha1" "$ours_time" "$ours_peak"
row "sha1sum" "$coreutils_time" "$coreutils_peak"
row "openssl dgst -sha1" "$openssl_time" "$openssl_peak"
echo "  time ratio veclient / sha1sum: $(ratio "$ours_time" "$coreutils_time"), veclient / openssl: $(ratio "$ours_time" "$openssl_time")"

# A package is checked with the compiled-in key over SHA-1 unless -pk names a
# key file, which asks for SHA-512. The compiled-in key can be used when the
# build made its own key pair; a build with a release key is timed with a
# throw-away pair as a -pk key file.
private_key=$build/keys/signing-private.pem
public_key=$build/keys/signing-public.pem
key_argument=
digest=sha1
if [[ ! -r $private_key ]]; then
  private_key=$work/private.pem
  public_key=$work/public.pem
  key_argument=$public_key
  digest=sha512
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:4096 -out "$private_key" 2>/dev/null
  openssl pkey -in "$private_key" -pubout -out "$public_key"
fi

for mib in "$size_mib" "$big_mib"; do
  file=$work/$mib.bin
  openssl dgst "-$digest" -sign "$private_key" -out "$file.sig" "$file"
  od -An -v -tx1 "$file.sig" >"$file.sig.hex"  # blanks and line breaks between the digits
  echo
  echo "RSA signature over the $digest digest of a $mib MiB file, median of $runs interleaved runs"
  ours=("$verifier" "$key_argument" "$file.sig.hex" "$file")
  openssl_verify=(openssl dgst "-$digest" -verify "$public_key" -signature "$file.sig" "$file")
  {
    read -r ours_time ours_peak
    read -r openssl_time openssl_peak
  } < <(measure_interleaved ours openssl_verify)
  row "signature check (runner)" "$ours_time" "$ours_peak"
  row "openssl dgst -$digest -verify" "$openssl_time" "$openssl_peak"
  echo "  time ratio signature check / openssl: $(ratio "$ours_time" "$openssl_time")"
done
