/*
 * Judges a udev event by its device type, action and vendor, and turns the vendor attribute's text
 * into the number that judgement takes. The functions share no state.
 */
#include "hotplugfilter.h"

#include "devicequirks.h"

#include <cstring>

namespace {

const char* const UDEV_ACTION_ADD = "add";
const char* const UDEV_ACTION_REMOVE = "remove";
const char* const UDEV_DEVICE_TYPE_USB_DEVICE = "usb_device";

// The value of an ASCII hexadecimal digit, whatever the locale; -1 for any
// other character.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool equals(const char* text, const char* expected)
{
    return text && std::strcmp(text, expected) == 0;
}

}  // namespace

bool isHotPlugEventOfInterest(const char* deviceType, const char* action, uint16_t vendorId)
{
    if (!equals(deviceType, UDEV_DEVICE_TYPE_USB_DEVICE))
        return false;
    // A removed device may no longer offer its vendor attribute, so a removal counts without it.
    return (equals(action, UDEV_ACTION_ADD) && isHotPlugVendor(vendorId)) || equals(action, UDEV_ACTION_REMOVE);
}

uint16_t parseVendorAttribute(const char* text)
{
    if (!text)
        return 0;
    uint16_t value = 0;
    int digits = 0;
    for (int nibble; (nibble = hexDigitValue(text[digits])) >= 0; ++digits) {
        // A fifth digit refuses the text before the shift could push the first one out of 16 bits.
        if (digits == 4)
            return 0;
        // "12aF" grows as 0x1, 0x12, 0x12A, 0x12AF.
        value = uint16_t(value << 4 | nibble);
    }
    const char* rest = text + digits;
    const bool endsWell = *rest == '\0' || (rest[0] == '\n' && rest[1] == '\0');
    return digits > 0 && endsWell ? value : 0;
}
