/*
 * Picks a command form from a frame's family and firmware code, and reads two kinds of reply. The
 * firmware ranges overlap, R3 lying within R2 and R2 within R1, so the order in which a caller
 * lists them matters.
 */
#include "commandforms.h"

#include "frameids.h"

#include <algorithm>
#include <cstring>

namespace {

struct Span
{
    uint16_t first;
    uint16_t last;
};

bool within(uint16_t firmware, Span span)
{
    return firmware >= span.first && firmware <= span.last;
}

// Family-1 firmware 0x3xxx and 0x4xxx-0x6xxx each start a form at their own code.
bool inSplitRange(uint16_t firmware, uint16_t low3, uint16_t low4)
{
    // For R1, 0x3200 matches the first span, while 0x4001 matches neither: it is past 0x3FFF but
    // below 0x4002.
    return within(firmware, {low3, 0x3FFF}) || within(firmware, {low4, 0x6FFF});
}

CommandForm formOf(FirmwareRange range)
{
    switch (range) {
    case FirmwareRange::R0:
        return CommandForm::R0;
    case FirmwareRange::R1:
        return CommandForm::R1;
    case FirmwareRange::R2:
        return CommandForm::R2;
    case FirmwareRange::R3:
        return CommandForm::R3;
    }
    return CommandForm::None;
}

}  // namespace

bool firmwareIn(uint16_t firmware, FirmwareRange range)
{
    switch (range) {
    case FirmwareRange::R0:
        return within(firmware, {0x2101, 0x2FFF});
    case FirmwareRange::R1:
        return inSplitRange(firmware, 0x3118, 0x4002);
    case FirmwareRange::R2:
        return inSplitRange(firmware, 0x3314, 0x4314);
    case FirmwareRange::R3:
        return inSplitRange(firmware, 0x3320, 0x4320);
    }
    return false;
}

CommandForm commandForm(const _TsrDeviceInfo& device, bool family2, std::initializer_list<FirmwareRange> ranges)
{
    // Family 2 is settled without looking at the firmware code, which is read for family 1 only.
    if (isFamily2(device.devType))
        return family2 ? CommandForm::Family2 : CommandForm::None;
    // The first match wins, so of two overlapping ranges the narrower must come first.
    for (FirmwareRange range : ranges) {
        if (firmwareIn(device.firmware, range))
            return formOf(range);
    }
    return CommandForm::None;
}

bool isAck(const Report& reply, unsigned char command, bool checkSub, unsigned char subCommand)
{
    static const unsigned char kAck[] = {0xFC, 0xFE, 0x81, 0x02, 0x00};
    return std::equal(std::begin(kAck), std::end(kAck), reply.begin()) && reply[5] == command
           && (!checkSub || reply[6] == subCommand);
}

void copyModelText(const Report& reply, char* model)
{
    // A length byte of 200 is cut to 59 and the NUL goes to model[59], so the buffer needs 60
    // bytes.
    const int length = std::min<int>(reply[3], kModelTextMax);
    std::memcpy(model, reply.data() + 5, static_cast<size_t>(length));
    model[length] = '\0';
}
