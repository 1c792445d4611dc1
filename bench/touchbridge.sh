#!/bin/bash
# libTouchPanelBridge benchmark: in a Java 17 virtual machine on an emulated
# frame, the latency from a touch report with 6 points to its last drawData
# call at 1 kHz and the drawData calls per second, with the JVM's peak memory;
# beside them the kit's own report-to-callback latency (no JVM) on the same
# kind of emulated node. Needs root (a mount namespace for /dev/log).
# Usage: bench/touchbridge.sh [build directory, default build] [reports per run, default 5000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
reports=${2:-5000}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target TouchPanelBridge touchbridge_java_classes touchkit_latency_bench >/dev/null

build=$(cd "$build" && pwd)
classes=$build/touchbridge/tests/classes
# The virtual machine of the JDK the build found, as the tests use.
java=$(sed -n 's/^Java_JAVA_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
echo "== bridge in the JVM, 3 runs of $reports reports"
for run in 1 2 3; do
    touchbridge/tests/run_in_log_namespace.sh /usr/bin/time -f "peak memory %M KiB" \
        env LD_PRELOAD="$build/testing/hidraw/libve_fake_hidraw_preload.so" \
        "$java" -XX:-UsePerfData -Djava.library.path="$build/lib:$build/touchbridge/tests" \
        -cp "$classes/static:$classes/common" touchbridge.harness.BridgeBench "$reports" 2>&1
done

echo "== the kit alone: report-to-callback latency, 1 point, no JVM"
"$build/bench/touchkit_latency_bench" "$reports"
