// USB DFU 1.1 class requests, one control transfer each on interface 0.
#include "usbdevice.h"

#include "handleregistry.h"

#include <libusb.h>
#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned kDfuTimeoutMs = 200;
constexpr uint8_t kHostToDevice = 0x21;
constexpr uint8_t kDeviceToHost = 0xA1;
constexpr uint8_t DFU_DETACH = 0;
constexpr uint8_t DFU_DNLOAD = 1;
constexpr uint8_t DFU_GETSTATUS = 3;
constexpr uint8_t DFU_CLRSTATUS = 4;
constexpr uint8_t DFU_GETSTATE = 5;
constexpr uint8_t DFU_ABORT = 6;
constexpr int kStatusLength = 6;
constexpr int kMaxBlockLength = 0xFFFF;

}  // namespace

bool USBDevice::handleReady(const char* nullHandleText, const char* noDeviceText) const
{
    if (!m_usb_handle) {
        syslog(LOG_DEBUG, "%s", nullHandleText);
        return false;
    }
    if (!libusb_get_device(m_usb_handle)) {
        syslog(LOG_DEBUG, noDeviceText, pointerForLog(m_usb_handle));
        return false;
    }
    return true;
}

int USBDevice::dfuControl(uint8_t requestType, uint8_t request, uint16_t value, unsigned char* data, uint16_t length)
{
    return libusb_control_transfer(m_usb_handle, requestType, request, value, 0, data, length, kDfuTimeoutMs);
}

int USBDevice::dfuSimpleRequest(uint8_t request, const char* nullHandleText, const char* noDeviceText,
                                const char* successText, const char* failureText)
{
    if (!handleReady(nullHandleText, noDeviceText))
        return 0;
    if (dfuControl(kHostToDevice, request, 0, nullptr, 0) >= 0) {
        syslog(LOG_DEBUG, "%s", successText);
        return 1;
    }
    syslog(LOG_DEBUG, "%s", failureText);
    return 0;
}

int USBDevice::dfuDetach()
{
    return dfuSimpleRequest(DFU_DETACH, "USBBRIDGE: DFU Detach Failed. m_usb_handle was NULL.",
                            "USBBRIDGE: DFU Detach failed.  Device no longer exists for m_usb_handle: %d",
                            "USBBRIDGE: DFU Detach Succeeded.", "USBBRIDGE: DFU Detach Failed.");
}

int USBDevice::dfuClearStatus()
{
    return dfuSimpleRequest(DFU_CLRSTATUS, "USBBRIDGE: DFU ClearStatus Failed. m_usb_handle was NULL.",
                            "USBBRIDGE: DFU ClearStatus failed.  Device no longer exists for m_usb_handle: %d",
                            "USBBRIDGE: DFU ClearStatus Succeeded.", "USBBRIDGE: DFU ClearStatus Failed.");
}

int USBDevice::dfuAbort()
{
    return dfuSimpleRequest(DFU_ABORT, "USBBRIDGE: DFU Abort Failed. m_usb_handle was NULL.",
                            "USBBRIDGE: DFU Abort failed.  Device no longer exists for m_usb_handle: %d",
                            "USBBRIDGE: DFU Abort Succeeded.", "USBBRIDGE: DFU Abort Failed.");
}

int USBDevice::dfuDownload(int block, const char* data, int length)
{
    if (!handleReady("USBBRIDGE: DFU Download Failed. m_usb_handle was NULL.",
                        "USBBRIDGE: DFU Download failed.  Device no longer exists for m_usb_handle: %d"))
        return 0;
    // wLength has 16 bits: a longer block cannot be sent whole.
    if (length > kMaxBlockLength) {
        syslog(LOG_DEBUG, "USBBRIDGE: DFU Download Failed.");
        return 0;
    }
    const uint16_t wLength = uint16_t(std::max(length, 0));
    std::vector<unsigned char> buffer(data, data + wLength);
    const int result = dfuControl(kHostToDevice, DFU_DNLOAD, uint16_t(block), buffer.data(), wLength);
    if (result > 0 || (result == 0 && wLength == 0)) {
        syslog(LOG_DEBUG, "USBBRIDGE: DFU Download Succeeded.  Bytes written (%d)", result);
        return 1;
    }
    syslog(LOG_DEBUG, "USBBRIDGE: DFU Download Failed.");
    return 0;
}

int USBDevice::dfuGetStatus(char* out)
{
    if (!handleReady("USBBRIDGE: DFU GetStatus Failed. m_usb_handle was NULL.",
                        "USBBRIDGE: DFU GetStatus failed.  Device no longer exists for m_usb_handle: %d"))
        return 0;
    unsigned char status[kStatusLength] = {};
    const int result = dfuControl(kDeviceToHost, DFU_GETSTATUS, 0, status, kStatusLength);
    if (result >= kStatusLength) {
        std::memcpy(out, status, kStatusLength);
        syslog(LOG_DEBUG, "USBBRIDGE: DFU GetStatus Succeeded.  Bytes received (%d)", result);
        return result;
    }
    syslog(LOG_DEBUG, "USBBRIDGE: DFU GetStatus Failed.");
    return 0;
}

int USBDevice::dfuGetState(char* out)
{
    if (!handleReady("USBBRIDGE: DFU GetState Failed. m_usb_handle was NULL.",
                        "USBBRIDGE: DFU GetState failed.  Device no longer exists for m_usb_handle: %d"))
        return 0;
    unsigned char state = 0;
    const int result = dfuControl(kDeviceToHost, DFU_GETSTATE, 0, &state, 1);
    if (result > 0) {
        out[0] = char(state);
        syslog(LOG_DEBUG, "USBBRIDGE: DFU GetState Succeeded.  Bytes received (%d)", result);
        return result;
    }
    syslog(LOG_DEBUG, "USBBRIDGE: DFU GetState Failed.");
    return 0;
}
