/*
 * Turns each request into a 64-byte command, sends it through the manager and judges the reply.
 * The form comes from the family and firmware in the caller's own record, so a record with
 * firmware 0 makes family-1 commands return false with nothing sent. Where a reply is awaited, it
 * is checked before its contents are used or the kit's state changes.
 */
#include "commandset.h"

#include "TessaroManage.h"
#include "commandforms.h"

#include <cstring>

namespace {

constexpr int kUniqueIdLength = 16;

bool send(TessaroManage& manager, const _TsrDeviceInfo* device, const Report& command)
{
    // A null reply buffer means SendData does not wait for an answer.
    return manager.SendData(device, command.data(), kReportSize, nullptr, 0);
}

bool exchange(TessaroManage& manager, const _TsrDeviceInfo* device, const Report& command, Report& reply)
{
    return manager.SendData(device, command.data(), kReportSize, reply.data(), kReportSize);
}

bool startsWith(const Report& reply, unsigned char first, unsigned char second)
{
    return reply[0] == first && reply[1] == second;
}

// Family 2 keeps raw data in a settings block: read it, change byte 5, store it.
bool switchRawDataFamily2(TessaroManage& manager, const _TsrDeviceInfo* device, bool on)
{
    Report block;
    if (!exchange(manager, device, reportOf({0xFE, 0x0C}), block) || !startsWith(block, 0xFD, 0x0C))
        return false;
    // The reply is reused as the store command: two header bytes and byte 5 change, and the rest
    // goes back as read, which keeps the other settings.
    block[0] = 0xFE;
    block[1] = 0x08;
    block[5] = on ? 0x01 : 0x00;
    Report reply;
    return exchange(manager, device, block, reply) && startsWith(reply, 0xFD, 0x08);
}

}  // namespace

namespace TsrCommands {

bool SwitchTouch(TessaroManage& manager, const _TsrDeviceInfo* device, bool on)
{
    if (!device)
        return false;
    Report reply;
    switch (commandForm(*device, true, {FirmwareRange::R1, FirmwareRange::R0})) {
    case CommandForm::Family2:
        // No reply is awaited here, so true means that the command was sent, not that the frame
        // confirmed it.
        return send(manager, device, reportOf({0xFE, on ? 0x02 : 0x00}));
    case CommandForm::R1:
        return exchange(manager, device, reportOf({0xFC, 0x30, 0x00, 0x00, 0x00, on ? 0xFF : 0xCC}), reply)
               && isAck(reply, 0x30, false, 0);
    case CommandForm::R0:
        // For R0 the arrival of a reply is enough; its contents are not examined.
        return exchange(manager, device, reportOf({0xFC, 0x06, on ? 0x01 : 0x00}), reply);
    default:
        return false;
    }
}

bool SwitchRawData(TessaroManage& manager, const _TsrDeviceInfo* device, bool on)
{
    if (!device)
        return false;
    const Report command = reportOf({0xFC, 0x30, 0x01, 0x01, 0x00, on ? 0x01 : 0x00});
    Report reply;
    switch (commandForm(*device, true, {FirmwareRange::R1, FirmwareRange::R0})) {
    case CommandForm::Family2:
        return switchRawDataFamily2(manager, device, on);
    case CommandForm::R1:
        // Sub-command 0x01, byte 2 of the command, must come back in byte 6 of the
        // acknowledgement.
        return exchange(manager, device, command, reply) && isAck(reply, 0x30, true, 0x01);
    case CommandForm::R0:
        return exchange(manager, device, command, reply);
    default:
        return false;
    }
}

bool GetUniqueID(TessaroManage& manager, const _TsrDeviceInfo* device, unsigned char* uniqueId)
{
    if (!device || !uniqueId)
        return false;
    Report reply;
    bool answered = false;
    switch (commandForm(*device, true, {FirmwareRange::R2})) {
    case CommandForm::Family2:
        answered = exchange(manager, device, reportOf({0xFE, 0x60}), reply) && startsWith(reply, 0xFD, 0x60)
                   && reply[4] == 0x00;
        break;
    case CommandForm::R2:
        answered = exchange(manager, device, reportOf({0xFC, 0xA9, 0x00}), reply) && startsWith(reply, 0xFC, 0xA9)
                   && reply[2] == 0x80;
        break;
    default:
        return false;
    }
    // The id is bytes 5 to 20 of the reply; on failure the caller's buffer stays untouched.
    if (answered)
        std::memcpy(uniqueId, reply.data() + 5, kUniqueIdLength);
    return answered;
}

bool SetWidthDataEnable(TessaroManage& manager, const _TsrDeviceInfo* device, bool on)
{
    if (!device || commandForm(*device, false, {FirmwareRange::R3}) != CommandForm::R3)
        return false;
    Report reply;
    if (!exchange(manager, device, reportOf({0xFC, 0x30, 0x06, 0x00, 0x00, on ? 0x01 : 0x00}), reply)
        || !isAck(reply, 0x30, true, 0x06))
        return false;
    // Comes after the acknowledgement, so a refused or unanswered command leaves the width flag of
    // the kit's record as it was.
    manager.SetPtWidthDataMode(device, on);
    return true;
}

bool GetProductModel(TessaroManage& manager, const _TsrDeviceInfo* device, char* model)
{
    if (!device || !model || commandForm(*device, false, {FirmwareRange::R3}) != CommandForm::R3)
        return false;
    Report reply;
    // Byte 2 must be the requested value with its top bit set: 0x01 comes back as 0x81, as 0x00
    // comes back as 0x80 in GetUniqueID.
    if (!exchange(manager, device, reportOf({0xFC, 0xA3, 0x01}), reply) || !startsWith(reply, 0xFC, 0xA3)
        || reply[2] != 0x81)
        return false;
    copyModelText(reply, model);
    return true;
}

}  // namespace TsrCommands
