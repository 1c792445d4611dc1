#!/bin/bash
# Runs the README's own commands for veclient and for a server's keys, in the
# README's order, in a scratch directory without a display, and says for each
# whether it did what the README says. About half a minute; the builds, the
# benchmarks and ./test.sh are left out (the README's example reply has the
# CTest test readme_example_reply).
#   testing/readme/run_readme_commands.sh [build dir, default build]
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
veclient=$build/bin/veclient
[[ -x $veclient ]] || { echo "no $veclient: build the target veclient first" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for dir in home config tmp runtime work; do mkdir -m 700 "$scratch/$dir"; done
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config TMPDIR=$scratch/tmp XDG_RUNTIME_DIR=$scratch/runtime
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
cd "$scratch/work" || exit 2
failures=0

# expect <codes> <what the README says> -- <command...>: runs the command, its
# output kept in $output, and compares its exit code with the expected ones.
expect() {
  local codes=$1 said=$2
  shift 3
  output=$("$@" 2>&1)
  local code=$?
  if [[ " $codes " == *" $code "* ]]; then
    printf 'ok    %-60s -> %s (%s)\n' "$*" "$code" "$said"
  else
    printf 'FAIL  %-60s -> %s, README: %s (%s)\n' "$*" "$code" "$codes" "$said"
    failures=$((failures + 1))
  fi
}

# check <condition text> <command...>: a further claim about what a command did.
check() {
  local said=$1
  shift
  if "$@"; then
    printf 'ok      %s\n' "$said"
  else
    printf 'FAIL    %s\n' "$said"
    failures=$((failures + 1))
  fi
}

echo "== Using veclient"
expect 0 "prints every option" -- "$veclient" -h
check "the usage names -genconfig" grep -q -- -genconfig <<<"$output"
expect 0 "writes the options given" -- "$veclient" -genconfig -k KEY -pc PEN -v 1.0 -s
check "veclient.cfg holds the key and silent, and no url" \
  bash -c 'grep -q "^key=KEY" veclient.cfg && grep -q "^silent=true" veclient.cfg && ! grep -q "^url=" veclient.cfg'
rm -f veclient.cfg
# The built-in endpoint is the placeholder (118), or a real one (0 to 3, 111).
expect "0 1 2 3 111 118" "silent runs work without a display" -- "$veclient" -check -s -k KEY -pc PEN -v 1.0
expect 102 "a run that would show a window ends with 102" -- "$veclient" -update -k KEY -pc PEN -v 1.0
check "and says there is no display" grep -q "there is no display" <<<"$output"
expect 102 "-messages shows its viewer also with -s" -- "$veclient" -messages -s -k KEY -pc PEN -v 1.0
expect 1 "-register without a product" -- "$veclient" -register -k KEY
expect 102 "-register with -pc alone" -- "$veclient" -register -k KEY -pc PEN
expect 0 "-register" -- "$veclient" -register -k KEY -pc PEN -v 1.0
expect 0 "-unregister" -- "$veclient" -unregister -k KEY -pc PEN -v 1.0
expect 102 "-clean with -pc alone" -- "$veclient" -clean -k KEY -pc PEN
expect 0 "-clean" -- "$veclient" -clean -k KEY -pc PEN -v 1.0
expect 0 "-clean without a product" -- "$veclient" -clean -k KEY
expect 110 "a manager run with nothing registered" -- "$veclient" -check -s -k KEY
echo README >file.txt
expect 0 "-sha1 prints a file's checksum" -- "$veclient" -sha1 file.txt
check "the checksum is sha1sum's" test "${output%% *}" = "$(sha1sum file.txt | cut -d' ' -f1)"
expect 0 "-copy copies one file" -- "$veclient" -copy file.txt copy.txt
expect 102 "-copy without two paths" -- "$veclient" -copy file.txt

echo "== Against a real server"
expect 0 "a server's key pair" -- \
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:4096 -out server-private.pem
expect 0 "its public half" -- openssl pkey -in server-private.pem -pubout -out server-public.pem
expect 0 "a release build's configuration" -- \
  cmake -S "$source_dir" -B build-release -DBUILD_TESTING=OFF \
  -DVECLIENT_API_URL=https://updates.example.com/api -DVECLIENT_PUBLIC_KEY="$PWD/server-public.pem"
names_no_placeholder() { ! grep -q "placeholder\|test key pair" <<<"$output"; }
check "it says nothing of a placeholder endpoint or a test key" names_no_placeholder
names_the_placeholder() {
  local said
  said=$(cmake -S "$source_dir" -B build-placeholder -DBUILD_TESTING=OFF 2>&1)
  grep -q "VECLIENT_API_URL is the placeholder" <<<"$said"
}
check "without VECLIENT_API_URL the configure step names the placeholder" names_the_placeholder

echo
if ((failures)); then
  echo "$failures README claims did not hold"
  exit 1
fi
echo "every README claim checked here held"
