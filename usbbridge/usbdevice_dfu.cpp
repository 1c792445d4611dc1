// USB DFU 1.1 class requests, one control transfer each on interface 0.
#include "usbdevice.h"

#include "handleregistry.h"
#include "usblog.h"

#include <libusb.h>
#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned kDfuTimeoutMs = 200;
// Class request addressed to an interface. The value below is the same with the direction bit 0x80
// set, which turns the data stage towards the host.
constexpr uint8_t kHostToDevice = 0x21;
constexpr uint8_t kDeviceToHost = 0xA1;
// The class requests (bRequest).
enum DfuRequest : uint8_t
{
    DFU_DETACH = 0,
    DFU_DNLOAD = 1,
    DFU_GETSTATUS = 3,
    DFU_CLRSTATUS = 4,
    DFU_GETSTATE = 5,
    DFU_ABORT = 6,
};
// Exact reply sizes: dfuReadRequest takes a shorter reply as failure, so the callers of
// dfuGetStatus and dfuGetState must pass room for 6 bytes and 1 byte.
constexpr int kStatusLength = 6;
constexpr int kStateLength = 1;
constexpr int kMaxBlockLength = 0xFFFF;

}  // namespace

// The null test has to come first, because libusb_get_device reads through the handle. The two
// texts are used differently: the first is printed as it stands, the second is itself a format
// that receives the handle's log number.
bool USBDevice::handleReady(const char* nullHandleText, const char* noDeviceText) const
{
    if (!m_usb_handle) {
        usblog::line(LOG_DEBUG, "%s", nullHandleText);
        return false;
    }
    if (!libusb_get_device(m_usb_handle)) {
        usblog::line(LOG_DEBUG, noDeviceText, pointerForLog(m_usb_handle));
        return false;
    }
    return true;
}

int USBDevice::dfuControl(uint8_t requestType, uint8_t request, uint16_t value, unsigned char* data, uint16_t length)
{
    // The 0 after the value is wIndex, the interface number. The result is the count of bytes
    // moved in the data stage, or a negative libusb error.
    return libusb_control_transfer(m_usb_handle, requestType, request, value, 0, data, length, kDfuTimeoutMs);
}

int USBDevice::dfuSimpleRequest(uint8_t request, const usblog::DfuTexts& texts)
{
    if (!handleReady(texts.nullHandle, texts.noDevice))
        return 0;
    // Without a data stage, success is a count of 0, so the test must be >= 0 and not > 0.
    if (dfuControl(kHostToDevice, request, 0, nullptr, 0) >= 0) {
        usblog::line(LOG_DEBUG, "%s", texts.success);
        return 1;
    }
    usblog::line(LOG_DEBUG, "%s", texts.failure);
    return 0;
}

int USBDevice::dfuReadRequest(uint8_t request, const usblog::DfuTexts& texts, char* out, uint16_t length)
{
    if (!handleReady(texts.nullHandle, texts.noDevice))
        return 0;
    // The reply lands in a local buffer first, so a failed or short read leaves `out` untouched.
    std::vector<unsigned char> reply(length);
    const int result = dfuControl(kDeviceToHost, request, 0, reply.data(), length);
    // Both sides compare as int, so a negative error stays below the length. With 4 of 6 status
    // bytes received, 4 >= 6 fails and the caller gets 0.
    if (result >= length) {
        std::memcpy(out, reply.data(), length);
        usblog::line(LOG_DEBUG, texts.success, result);
        return result;
    }
    usblog::line(LOG_DEBUG, "%s", texts.failure);
    return 0;
}

int USBDevice::dfuDetach()
{
    return dfuSimpleRequest(DFU_DETACH, usblog::kDfuDetach);
}

int USBDevice::dfuClearStatus()
{
    return dfuSimpleRequest(DFU_CLRSTATUS, usblog::kDfuClearStatus);
}

int USBDevice::dfuAbort()
{
    return dfuSimpleRequest(DFU_ABORT, usblog::kDfuAbort);
}

int USBDevice::dfuDownload(int block, const char* data, int length)
{
    const usblog::DfuTexts& texts = usblog::kDfuDownload;
    if (!handleReady(texts.nullHandle, texts.noDevice))
        return 0;
    // wLength has 16 bits: a longer block cannot be sent whole.
    if (length > kMaxBlockLength) {
        usblog::line(LOG_DEBUG, "%s", texts.failure);
        return 0;
    }
    // The check above keeps the cast from losing bits. A length of 0 sends the request without
    // data, which is how DFU marks the end of a download.
    const uint16_t wLength = uint16_t(std::max(length, 0));
    std::vector<unsigned char> buffer(data, data + wLength);
    // The block number travels in the 16-bit wValue, so it wraps: block 65536 goes out as 0.
    const int result = dfuControl(kHostToDevice, DFU_DNLOAD, uint16_t(block), buffer.data(), wLength);
    // A count of 0 is success for the empty block alone; 0 bytes sent of a 64-byte block is a
    // failure. The caller gets 1 and not the byte count.
    if (result > 0 || (result == 0 && wLength == 0)) {
        usblog::line(LOG_DEBUG, texts.success, result);
        return 1;
    }
    usblog::line(LOG_DEBUG, "%s", texts.failure);
    return 0;
}

int USBDevice::dfuGetStatus(char* out)
{
    return dfuReadRequest(DFU_GETSTATUS, usblog::kDfuGetStatus, out, kStatusLength);
}

int USBDevice::dfuGetState(char* out)
{
    return dfuReadRequest(DFU_GETSTATE, usblog::kDfuGetState, out, kStateLength);
}
