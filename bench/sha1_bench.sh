#!/bin/bash
# Times veclient's file checksum and signature check beside the standard tools
# on a 1 GiB file of random bytes: median wall time of several runs, the ratio
# and the peak resident memory (from /usr/bin/time -v).
#
#   bench/sha1_bench.sh [build directory]     (default: build; build it first)
#   RUNS=7 SIZE_MIB=2000 bench/sha1_bench.sh  (more runs, another size; under 2048 MiB,
#                                             the most the signature check can hold)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
size_mib=${SIZE_MIB:-1024}
(( size_mib < 2048 )) || { echo "sha1_bench: SIZE_MIB must be under 2048: the signature check holds the file in one byte array" >&2; exit 1; }
small_mib=16
veclient=$build/bin/veclient
verifier=$build/bench/signature_bench
for program in "$veclient" "$verifier" /usr/bin/time; do
  [[ -x $program ]] || { echo "sha1_bench: $program is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$root/bench/measure.sh"

echo "Making a ${size_mib} MiB and a ${small_mib} MiB file of random bytes in $work"
head -c "${size_mib}M" /dev/urandom >"$work/big.bin"
head -c "${small_mib}M" /dev/urandom >"$work/small.bin"

# The build's own key pair when it has one, else a throw-away pair.
private_key=$build/keys/signing-private.pem
public_key=$build/keys/signing-public.pem
if [[ ! -r $private_key ]]; then
  private_key=$work/private.pem
  public_key=$work/public.pem
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:4096 -out "$private_key" 2>/dev/null
  openssl pkey -in "$private_key" -pubout -out "$public_key"
fi

ours=$("$veclient" -sha1 "$work/big.bin" | cut -d' ' -f1)
theirs=$(sha1sum "$work/big.bin" | cut -d' ' -f1)
[[ $ours == "$theirs" ]] || { echo "sha1_bench: checksums differ: $ours $theirs" >&2; exit 1; }

echo
echo "SHA-1 of a ${size_mib} MiB file, median of $runs runs"
read -r ours_time ours_peak < <(measure "$veclient" -sha1 "$work/big.bin")
read -r tool_time tool_peak < <(measure sha1sum "$work/big.bin")
read -r _ small_peak < <(measure "$veclient" -sha1 "$work/small.bin")
row "veclient -sha1" "$ours_time" "$ours_peak"
row "sha1sum" "$tool_time" "$tool_peak"
echo "  time ratio veclient / sha1sum: $(ratio "$ours_time" "$tool_time")"
echo "  veclient -sha1 peak memory: ${small_peak} KiB for ${small_mib} MiB, ${ours_peak} KiB for ${size_mib} MiB"

echo
echo "RSA-4096 signature over SHA-512 of a ${size_mib} MiB file, median of $runs runs"
openssl dgst -sha512 -sign "$private_key" -out "$work/big.sig" "$work/big.bin"
od -An -v -tx1 "$work/big.sig" >"$work/big.sig.hex"  # blanks and line breaks between the digits
openssl dgst -sha512 -sign "$private_key" -out "$work/small.sig" "$work/small.bin"
od -An -v -tx1 "$work/small.sig" >"$work/small.sig.hex"
read -r ours_time ours_peak < <(measure "$verifier" "$public_key" "$work/big.sig.hex" "$work/big.bin")
read -r mapped_time mapped_peak < <(measure "$verifier" --map "$public_key" "$work/big.sig.hex" "$work/big.bin")
read -r tool_time tool_peak < <(measure openssl dgst -sha512 -verify "$public_key" -signature "$work/big.sig" "$work/big.bin")
read -r _ small_peak < <(measure "$verifier" "$public_key" "$work/small.sig.hex" "$work/small.bin")
row "verfiySignature (file read whole)" "$ours_time" "$ours_peak"
row "verfiySignature (file mapped)" "$mapped_time" "$mapped_peak"
row "openssl dgst -verify" "$tool_time" "$tool_peak"
echo "  time ratio verfiySignature / openssl: $(ratio "$ours_time" "$tool_time") read whole, $(ratio "$mapped_time" "$tool_time") mapped"
echo "  verfiySignature peak memory: ${small_peak} KiB for ${small_mib} MiB, ${ours_peak} KiB for ${size_mib} MiB"
echo "  (the check takes the data as one byte array, so its memory grows with the file;"
echo "   a mapped file's pages count as resident too, but are page cache the kernel can drop)"
