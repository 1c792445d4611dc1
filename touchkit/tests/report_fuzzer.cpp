// Feeds arbitrary reports to the report router and decoders, for frames of
// every family, firmware and width-data setting that the input picks.

#include "reportdecoders.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    _TsrDeviceInfo device{};
    device.devType = data[0] & 3;
    device.firmware = static_cast<uint16_t>(data[1] | data[2] << 8);
    device.widthData = data[3] & 1;
    device.handle = 0x1234;
    const Report report = reportFrom(data + 4, static_cast<int>(size - 4));
    const ReportRoute route = routeReport(device, report);
    const TouchPoints touch = decodeTouchReport(route, device, report, processStateTables());
    for (int slot = 0; slot < touch.count; ++slot) {
        const _PointData& point = touch.points[static_cast<size_t>(slot)];
        if (point.state < 0 || point.state > 3)
            __builtin_trap();
    }
    return 0;
}
