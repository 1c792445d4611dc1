#!/bin/bash
# Installs the Debian packages needed to build, test and benchmark the project,
# only those missing. Safe to run again; silent when everything is present.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config clang libclang-rt-14-dev llvm clang-format
  # update client
  qtbase5-dev qttools5-dev qttools5-dev-tools libssl-dev openssl zlib1g-dev ca-certificates
  # device libraries and installer
  libusb-1.0-0-dev libudev-dev libx11-dev libgtk2.0-dev libglib2.0-dev
  openjdk-17-jdk-headless
  # tests: emulated devices, displays, loopback server
  libgtest-dev umockdev libumockdev-dev xvfb xauth x11-xserver-utils x11-utils
  xdotool imagemagick trayer python3 python3-cryptography iproute2 util-linux procps file
  # benchmarks
  time hyperfine curl libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
(( ${#missing[@]} == 0 )) && exit 0

echo "setup: installing ${missing[*]}"
[[ $(id -u) == 0 ]] || { echo "setup: must run as root to install packages" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq </dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
