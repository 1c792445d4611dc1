#include "hotplugfilter.h"

#include "devicequirks.h"

#include <cstdlib>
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
    return uint16_t(std::strtoul(text, nullptr, 16));
}
