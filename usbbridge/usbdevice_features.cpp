// The vendor feature reports that two vendors answer at open with their
// firmware version and coordinate range.
#include "usbdevice.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr long kFeatureTimeoutMs = 5;
// Waited after every command, so the nine commands of the sequence add at least 450 ms to an open.
constexpr auto kPauseAfterCommand = std::chrono::milliseconds(50);

const unsigned char arAPTCommand1[3] = {0x02, 0x02, 0x00};
const unsigned char arAPTCommand2[3] = {0x02, 0x18, 0x04};
const unsigned char arAPTCommand3[3] = {0x02, 0x03, 0x00};
const unsigned char arAPTCommand4[3] = {0x02, 0x04, 0x00};
const unsigned char arAPTCommand5[3] = {0x02, 0x01, 0x00};
const unsigned char arAPTCommand6[3] = {0x02, 0x01, 0x01};
const unsigned char arAPTCommand7[3] = {0x02, 0x08, 0x00};
const unsigned char arAPTCommand8[3] = {0x02, 0x10, 0x01};
const unsigned char arAPTCommand9[3] = {0x02, 0x18, 0x04};

// The little-endian value in bytes 1 and 2 of a read-back.
int replyValue(const unsigned char (&reply)[256])
{
    return reply[1] | (reply[2] << 8);
}

}  // namespace

// The result of the write is dropped: a command that fails still gets its pause, and the sequence
// goes on.
void USBDevice::sendFeatureCommand(const unsigned char (&command)[3])
{
    set_HIDReport(reinterpret_cast<const char*>(command), sizeof command, kFeatureTimeoutMs);
    std::this_thread::sleep_for(kPauseAfterCommand);
}

bool USBDevice::readFeatureValue(unsigned char (&reply)[256])
{
    // The caller reuses one buffer for its reads. Clearing it keeps bytes of an earlier reply from
    // showing up behind a short one.
    std::memset(reply, 0, sizeof reply);
    return get_HIDReport(reinterpret_cast<char*>(reply), sizeof reply, kFeatureTimeoutMs) > 0;
}

void USBDevice::runVendorFeatureSequence()
{
    unsigned char reply[256];
    sendFeatureCommand(arAPTCommand1);
    sendFeatureCommand(arAPTCommand2);
    sendFeatureCommand(arAPTCommand3);
    sendFeatureCommand(arAPTCommand4);
    // A read-back belongs to the command sent just before it, so the order of sends and reads must
    // stay. If this read fails, the version taken from the interface string remains.
    if (readFeatureValue(reply)) {
        char version[16];
        // Byte 2 comes first, each padded to two digits: reply[2] = 1 and reply[1] = 7 give
        // "01.07". The longest result, "255.255", fits the 16 bytes.
        std::snprintf(version, sizeof version, "%2.2d.%2.2d", reply[2], reply[1]);
        m_firmware_version = version;
    }
    // The reply to this command holds a size, and the limit is one less: bytes 0x00 and 0x10 make
    // 4096, so m_max_x becomes 4095. A failed read keeps the limit from the report descriptor. The
    // next command does the same for m_max_y.
    sendFeatureCommand(arAPTCommand5);
    if (readFeatureValue(reply))
        m_max_x = replyValue(reply) - 1;
    sendFeatureCommand(arAPTCommand6);
    if (readFeatureValue(reply))
        m_max_y = replyValue(reply) - 1;
    sendFeatureCommand(arAPTCommand7);
    sendFeatureCommand(arAPTCommand8);
    sendFeatureCommand(arAPTCommand9);
}
