/*
 * Checks the helpers that choose a command's form and judge its reply, with no frame or kit
 * running. The tests go from firmware ranges to the form chosen from them, then to
 * acknowledgements and the model text. Each builds its own device record or report, so they share
 * no state and can run in any order.
 */
#include "commandforms.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// The four flags say whether the firmware belongs to R0, R1, R2 and R3. Ranges overlap, so several
// can be true: 0x3320 is in R1, R2 and R3.
struct RangeCase
{
    uint16_t firmware;
    bool r0, r1, r2, r3;
};

TEST(FirmwareRanges, EdgesOfEveryRange)
{
    // Neighbouring values sit on either side of an edge: 0x3117 is in no range, while 0x3118 is in
    // R1. R1 to R3 each have two parts, with a gap from 0x4000.
    const std::vector<RangeCase> cases = {
        {0x0000, false, false, false, false}, {0x2100, false, false, false, false},
        {0x2101, true, false, false, false},  {0x2FFF, true, false, false, false},
        {0x3000, false, false, false, false}, {0x3117, false, false, false, false},
        {0x3118, false, true, false, false},  {0x3313, false, true, false, false},
        {0x3314, false, true, true, false},   {0x331F, false, true, true, false},
        {0x3320, false, true, true, true},    {0x3FFF, false, true, true, true},
        {0x4000, false, false, false, false}, {0x4001, false, false, false, false},
        {0x4002, false, true, false, false},  {0x4313, false, true, false, false},
        {0x4314, false, true, true, false},   {0x431F, false, true, true, false},
        {0x4320, false, true, true, true},    {0x6FFF, false, true, true, true},
        {0x7000, false, false, false, false}, {0xFFFF, false, false, false, false},
    };
    for (const RangeCase& c : cases) {
        EXPECT_EQ(firmwareIn(c.firmware, FirmwareRange::R0), c.r0) << std::hex << c.firmware;
        EXPECT_EQ(firmwareIn(c.firmware, FirmwareRange::R1), c.r1) << std::hex << c.firmware;
        EXPECT_EQ(firmwareIn(c.firmware, FirmwareRange::R2), c.r2) << std::hex << c.firmware;
        EXPECT_EQ(firmwareIn(c.firmware, FirmwareRange::R3), c.r3) << std::hex << c.firmware;
    }
}

TEST(CommandForm, FamilyTwoOnlyWhereTheCommandHasAForm)
{
    _TsrDeviceInfo device{};
    device.devType = 2;
    device.firmware = 0x3320;
    EXPECT_EQ(commandForm(device, true, {FirmwareRange::R3}), CommandForm::Family2);
    // 0x3320 lies in R3, yet a family-2 frame without a family-2 form gets none: it doesn't fall
    // back on the firmware.
    EXPECT_EQ(commandForm(device, false, {FirmwareRange::R3}), CommandForm::None);
    device.devType = 1;
    // The form is the listed range that holds the firmware: 0x3320 is in R1 but not R0, and 0x2101
    // the reverse.
    EXPECT_EQ(commandForm(device, true, {FirmwareRange::R1, FirmwareRange::R0}), CommandForm::R1);
    device.firmware = 0x2101;
    EXPECT_EQ(commandForm(device, true, {FirmwareRange::R1, FirmwareRange::R0}), CommandForm::R0);
    EXPECT_EQ(commandForm(device, true, {FirmwareRange::R2}), CommandForm::None);
}

// Bytes 0 to 4 are the fixed header, byte 5 the command and byte 6 the sub-command, compared only
// when asked for. Each refused report differs from the first one in a single byte.
TEST(Acknowledgement, NeedsTheWholeHeaderTheCommandAndTheSubCommandWhenAsked)
{
    EXPECT_TRUE(isAck(reportOf({0xFC, 0xFE, 0x81, 0x02, 0x00, 0x30, 0x06}), 0x30, true, 0x06));
    EXPECT_TRUE(isAck(reportOf({0xFC, 0xFE, 0x81, 0x02, 0x00, 0x30, 0x77}), 0x30, false, 0));
    EXPECT_FALSE(isAck(reportOf({0xFC, 0xFE, 0x81, 0x02, 0x00, 0x30, 0x01}), 0x30, true, 0x06));
    EXPECT_FALSE(isAck(reportOf({0xFC, 0xFE, 0x81, 0x02, 0x00, 0x31, 0x06}), 0x30, true, 0x06));
    EXPECT_FALSE(isAck(reportOf({0xFC, 0xFE, 0x81, 0x02, 0x01, 0x30, 0x06}), 0x30, true, 0x06));
    EXPECT_FALSE(isAck(reportOf({0xFC, 0xFE, 0x80, 0x02, 0x00, 0x30, 0x06}), 0x30, true, 0x06));
    EXPECT_FALSE(isAck(reportOf({0xFD, 0xFE, 0x81, 0x02, 0x00, 0x30, 0x06}), 0x30, true, 0x06));
}

TEST(ModelText, CopiesTheGivenLengthAndANul)
{
    // The length byte says 8, so the ninth character, Y, must be left out.
    Report answer = reportOf({0xFC, 0xA3, 0x81, 8, 0, 'T', 'F', '-', '2', '0', '0', '0', 'X', 'Y'});
    char model[kModelTextMax + 1];
    // The filler makes a missing NUL show up, as the string would then run on.
    std::memset(model, 0x7F, sizeof model);
    copyModelText(answer, model);
    EXPECT_EQ(std::string(model), "TF-2000X");
}

TEST(ModelText, ALengthBeyondTheReportIsCutTo59)
{
    Report answer{};
    answer[3] = 200;
    for (int i = 5; i < kReportSize; ++i)
        answer[i] = 'a';
    // One byte more than text and NUL need; it must keep its filler to prove that nothing is
    // written beyond them.
    char model[kModelTextMax + 2];
    std::memset(model, 0x7F, sizeof model);
    copyModelText(answer, model);
    EXPECT_EQ(std::string(model), std::string(59, 'a'));
    EXPECT_EQ(model[kModelTextMax + 1], 0x7F);
}

}  // namespace
