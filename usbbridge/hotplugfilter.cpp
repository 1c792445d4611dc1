#include "hotplugfilter.h"

#include "devicequirks.h"

#include <cctype>
#include <cstring>

namespace {

const char* const UDEV_ACTION_ADD = "add";
const char* const UDEV_ACTION_REMOVE = "remove";
const char* const UDEV_DEVICE_TYPE_USB_DEVICE = "usb_device";

bool equals(const char* text, const char* expected)
{
    return text && std::strcmp(text, expected) == 0;
}

}  // namespace

bool isHotPlugEventOfInterest(const char* deviceType, const char* action, uint16_t vendorId)
{
    if (!equals(deviceType, UDEV_DEVICE_TYPE_USB_DEVICE))
        return false;
    return (equals(action, UDEV_ACTION_ADD) && isHotPlugVendor(vendorId)) || equals(action, UDEV_ACTION_REMOVE);
}

uint16_t parseVendorAttribute(const char* text)
{
    if (!text)
        return 0;
    uint16_t value = 0;
    int digits = 0;
    for (; std::isxdigit(static_cast<unsigned char>(text[digits])); ++digits) {
        if (digits == 4)
            return 0;
        const char digit = text[digits];
        const int nibble = std::isdigit(static_cast<unsigned char>(digit))
                               ? digit - '0'
                               : std::tolower(static_cast<unsigned char>(digit)) - 'a' + 10;
        value = uint16_t(value << 4 | nibble);
    }
    const char* rest = text + digits;
    const bool endsWell = *rest == '\0' || (rest[0] == '\n' && rest[1] == '\0');
    return digits > 0 && endsWell ? value : 0;
}
