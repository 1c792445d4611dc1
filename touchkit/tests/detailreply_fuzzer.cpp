// Feeds arbitrary reports, as one read gives them, to the detail-reply check
// and, for those it takes, to the reading of the firmware code and detail
// values, and on to what the firmware code selects: command forms and the
// route of the reply itself.

#include "commandforms.h"
#include "detailreply.h"
#include "reportdecoders.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int length = static_cast<int>(std::min<size_t>(size, kReportSize));
    const Report reply = reportFrom(data, length);
    if (!isDetailReply(reply, length))
        return 0;
    _TsrDeviceInfo device{};
    device.devType = 1;
    applyDetailReply(reply, device);
    if (device.firmware != le16(reply, 22))
        __builtin_trap();
    for (FirmwareRange range : {FirmwareRange::R0, FirmwareRange::R1, FirmwareRange::R2, FirmwareRange::R3}) {
        const CommandForm form = commandForm(device, false, {range});
        if ((form != CommandForm::None) != firmwareIn(device.firmware, range))
            __builtin_trap();
    }
    // What answers the detail request is never taken for a touch report.
    if (routeReport(device, reply) != ReportRoute::CommandReply)
        __builtin_trap();
    return 0;
}
