// Decoded reports per second for each touch format, beside a plain copy of
// the same report as the floor.

#include "reportdecoders.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// One benchmark case: the device fields that DecodeReport copies into its _TsrDeviceInfo, and a
// report to go with them.
struct Format
{
    uint32_t devType;
    uint16_t firmware;
    bool widthData;
    Report report;
};

// Cases 1 and 2 have the same device type and firmware and differ in widthData and the report.
// Case 3 repeats the listed bytes of case 1 under another firmware.
Format format(int which)
{
    switch (which) {
    case 0:
        return {1, 0x2101, false, reportOf({0xFC, 0xC1, 0x00, 1, 0x10, 0, 0x20, 0})};
    case 1: {
        Report ir = reportOf({0xFB, 3, 0, 0x10, 0, 0x20, 0, 3, 1, 0x30, 0, 0x40, 0});
        // Set by index because it lies far beyond the 13 bytes listed, which end at index 12.
        ir[37] = 2;
        return {1, 0x3320, false, ir};
    }
    case 2: {
        Report wide = reportOf({0xFB, 3, 0, 0x10, 0, 0x20, 0, 5, 0, 6, 0});
        wide[61] = 1;
        return {1, 0x3320, true, wide};
    }
    case 3:
        return {1, 0x6000, false, reportOf({0xFB, 3, 0, 0x10, 0, 0x20, 0, 3, 1, 0x30, 0, 0x40, 0})};
    // Reached with 4, the last value of the range registered below.
    default: {
        Report oi = reportOf({0xFD, 0x00, 0, 1, 0x10, 0, 0x20, 0});
        oi[14] = 1;
        return {2, 0, false, oi};
    }
    }
}

void DecodeReport(benchmark::State& state)
{
    const Format chosen = format(static_cast<int>(state.range(0)));
    _TsrDeviceInfo device{};
    device.devType = chosen.devType;
    device.firmware = chosen.firmware;
    device.widthData = chosen.widthData;
    // Lives outside the loop, so building the tables is not timed and their content carries over
    // from one decode to the next.
    PointStateTables tables;
    for (auto _ : state) {
        // Inside the loop on purpose: choosing the route is part of the cost of each report.
        const ReportRoute route = routeReport(device, chosen.report);
        TouchPoints touch = decodeTouchReport(route, device, chosen.report, tables);
        // Keeps the compiler from dropping a decode whose result nobody reads.
        benchmark::DoNotOptimize(touch);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DecodeReport)->DenseRange(0, 4)->ArgName("format");

// The floor: copying the report into a fresh buffer, as every decode starts with.
void CopyReport(benchmark::State& state)
{
    const Report report = format(1).report;
    for (auto _ : state) {
        Report copy;
        std::memcpy(copy.data(), report.data(), copy.size());
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CopyReport);

}  // namespace

BENCHMARK_MAIN();
