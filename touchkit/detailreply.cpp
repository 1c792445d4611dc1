#include "detailreply.h"

#include "frameids.h"

Report detailRequest()
{
    return reportOf({0xFC, 0xA3, 0x00});
}

namespace {

// The firmware code is in bytes 22 and 23.
constexpr int kDetailReplyMinLength = 24;

}  // namespace

bool isDetailReply(const Report& report, int length)
{
    if (length < kDetailReplyMinLength)
        return false;
    // Older frames send their touch reports as FC C1 00 too; those are no answer.
    const bool oldTouchReport = report[1] == 0xC1 && report[2] == 0x00;
    return report[0] == 0xFC && !oldTouchReport;
}

void applyDetailReply(const Report& reply, _TsrDeviceInfo& device)
{
    device.firmware = le16(reply, 22);
    if (isOldFirmware(device.firmware)) {
        device.detailA = static_cast<uint32_t>(reply[5] | reply[6] << 8 | reply[7] << 16);
        device.detailB = le16(reply, 9);
    } else {
        device.detailB = le16(reply, 5);
        device.detailA = static_cast<uint32_t>(reply[8]) | static_cast<uint32_t>(reply[9]) << 8
                         | static_cast<uint32_t>(reply[10]) << 16 | static_cast<uint32_t>(reply[11]) << 24;
    }
}
