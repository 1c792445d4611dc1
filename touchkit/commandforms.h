#pragma once

// Which form of a command a frame understands, from its family and firmware
// code, and what its replies look like.

#include "TessaroInterface.h"
#include "report.h"

#include <cstdint>

// Firmware ranges of family-1 frames that select command forms.
enum class FirmwareRange
{
    R0,
    R1,
    R2,
    R3
};

bool firmwareIn(uint16_t firmware, FirmwareRange range);

enum class CommandForm
{
    None,
    Family2,
    R0,
    R1,
    R2,
    R3
};

// The form of a command that family-1 frames know in `ranges` (tried in order);
// Family2 for family-2 frames when `family2` is set.
CommandForm commandForm(const _TsrDeviceInfo& device, bool family2, std::initializer_list<FirmwareRange> ranges);

// A family-1 acknowledgement: FC FE 81 02 00, then the command byte and, when
// `checkSub` is set, the sub-command.
bool isAck(const Report& reply, unsigned char command, bool checkSub, unsigned char subCommand);

// The model text of a GetProductModel reply: at most 59 bytes from byte 5, NUL-terminated.
constexpr int kModelTextMax = kReportSize - 5;
void copyModelText(const Report& reply, char* model);
