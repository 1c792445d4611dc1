#!/bin/bash
# Makes the private i386 sysroot that cmake/i386-linux-gnu.cmake builds
# against: Debian's i386 development packages of the named sets with what
# they depend on, fetched by apt under a private state (its own lists,
# status and cache) and unpacked with dpkg-deb. Nothing is installed on the
# machine and its apt state is untouched. A set already unpacked is skipped.
# Prints the sysroot's directory.
# Usage: make_sysroot.sh <set>...
#   native  the compiler's 32-bit runtime and the device libraries' packages
#   tests   what the native tests add
#   gui     Qt 5 and GTK 2 for veclient and Setupgauge
set -euo pipefail

cache=${XDG_CACHE_HOME:-$HOME/.cache}/ve-i386
sysroot=$cache/sysroot
apt_dir=$cache/apt
# The compiler's runtime is the one of the machine's gcc.
gcc_major=$(gcc -dumpversion)

packages_of() {
  case $1 in
    native) echo libc6-dev linux-libc-dev "libgcc-$gcc_major-dev" "libstdc++-$gcc_major-dev" \
                 libusb-1.0-0-dev libudev-dev libx11-dev ;;
    tests)  echo libgtest-dev libumockdev-dev ;;
    gui)    echo qtbase5-dev qttools5-dev libssl-dev zlib1g-dev libgtk2.0-dev libglib2.0-dev ;;
    *)      echo "make_sysroot.sh: unknown set '$1'" >&2; return 1 ;;
  esac
}

# apt-get as if the machine were i386 and had nothing installed; the
# machine's sources and settings (proxies) still apply.
private_apt() {
  mkdir -p "$apt_dir"/state/lists/partial "$apt_dir"/cache/archives/partial
  touch "$apt_dir/state/status"
  cat >"$apt_dir/apt.conf" <<EOF
#clear APT::Architectures;
APT::Architecture "i386";
APT::Architectures { "i386"; };
Dir::State "$apt_dir/state";
Dir::State::status "$apt_dir/state/status";
Dir::Cache "$apt_dir/cache";
// apt's own download user cannot reach a directory in root's home.
APT::Sandbox::User "root";
EOF
  apt-get -qq -c "$apt_dir/apt.conf" "$@" </dev/null >&2
}

# Absolute symbolic links point into the machine; make them point into the
# sysroot (all but those to the machine's own tools, made below).
relink_into_sysroot() {
  local link target
  while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    if [[ $target == /* && $sysroot$target != "$link" ]]; then
      ln -sfn --relative "$sysroot$target" "$link"
    fi
  done < <(find "$sysroot" -type l -print0)
}

# The programs that run during the build are the machine's: Qt's code
# generators (Debian 12's Qt 5.15, as in the sysroot) and the JDK, whose
# headers serve i386 too (jni_md.h sizes jlong by _LP64).
link_host_tools() {
  local tool javac jdk
  if [[ -d $sysroot/usr/lib/qt5/bin ]]; then
    for tool in "$sysroot"/usr/lib/qt5/bin/*; do
      if [[ -x /usr/lib/qt5/bin/${tool##*/} ]]; then
        ln -sfn "/usr/lib/qt5/bin/${tool##*/}" "$tool"
      fi
    done
  fi
  javac=$(readlink -f "$(command -v javac)")
  jdk=$(dirname "$(dirname "$javac")")
  mkdir -p "$sysroot$jdk"
  ln -sfn "$jdk/include" "$sysroot$jdk/include"
}

wanted=()
for set in "$@"; do
  packages=$(packages_of "$set")
  if [[ ! -f $cache/$set.done || $(<"$cache/$set.done") != "$packages" ]]; then
    read -ra listed <<<"$packages"
    wanted+=("${listed[@]}")
  fi
done

if (( ${#wanted[@]} > 0 )); then
  echo "make_sysroot.sh: fetching ${wanted[*]} (i386)" >&2
  private_apt update
  private_apt install --download-only --no-install-recommends -y "${wanted[@]}"
  mkdir -p "$sysroot"
  for deb in "$apt_dir"/cache/archives/*.deb; do
    dpkg-deb -x "$deb" "$sysroot"
  done
  relink_into_sysroot
  link_host_tools
  for set in "$@"; do
    packages_of "$set" >"$cache/$set.done"
  done
fi
echo "$sysroot"
