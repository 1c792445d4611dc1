/*
 * Walks the USB devices present, using a libusb context that lives for a single call.
 * forEachDevice() owns the context and the list, and the visitors passed to it decide what to
 * collect and when to stop. One visitor joins the ids of supported devices; the other looks up a
 * single device by its bus and address.
 */
#include "discovery.h"

#include "deviceid.h"
#include "devicequirks.h"
#include "usblog.h"

#include <libusb.h>
#include <syslog.h>

#include <functional>

namespace {

// Runs `visit` over the device list of a private libusb context until it
// returns false.
void forEachDevice(const std::function<bool(libusb_device*)>& visit)
{
    libusb_context* context = nullptr;
    // If this fails no device is visited, so callers return their initial value: an empty string
    // or 0.
    if (libusb_init(&context) != 0)
        return;
    libusb_device** list = nullptr;
    // An error comes back as a negative count, which makes the loop run zero times.
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) {
        if (!visit(list[i]))
            break;
    }
    // The 1 also drops the list's reference to each device, so a visitor must not keep the
    // pointer. The list has to be freed before its context is closed.
    if (list)
        libusb_free_device_list(list, 1);
    libusb_exit(context);
}

int findIdAt(const std::string& text, const char* name, bool wantVendor)
{
    int found = 0;
    usblog::line(LOG_INFO, usblog::kLookingFor, name, text.c_str());
    forEachDevice([&](libusb_device* device) {
        const std::string busAddress =
            formatBusAddress(libusb_get_bus_number(device), libusb_get_device_address(device));
        if (text.find(busAddress) == std::string::npos)
            return true;
        usblog::line(LOG_INFO, usblog::kFoundAt, name, busAddress.c_str());
        libusb_device_descriptor descriptor;
        // If the descriptor cannot be read, the result stays 0 and the search still ends, as the
        // address has already matched.
        if (libusb_get_device_descriptor(device, &descriptor) == 0)
            found = wantVendor ? descriptor.idVendor : descriptor.idProduct;
        return false;
    });
    return found;
}

}  // namespace

std::string discoverUSBInputDevices()
{
    std::string result;
    forEachDevice([&](libusb_device* device) {
        libusb_device_descriptor descriptor;
        if (libusb_get_device_descriptor(device, &descriptor) < 0) {
            usblog::line(LOG_INFO, usblog::kDiscoveryDescriptorUnreadable);
            return true;
        }
        // Logged before the vendor check, so the log also shows devices that the result leaves
        // out.
        usblog::line(LOG_INFO, usblog::kFoundVendor, formatVendorForLog(descriptor.idVendor).c_str());
        if (!isSupportedVendor(descriptor.idVendor))
            return true;
        // The separator goes in front of the second and later ids, so the result neither starts
        // nor ends with one.
        if (!result.empty())
            result += "|";
        result += formatDeviceId(libusb_get_bus_number(device), libusb_get_device_address(device), descriptor.idVendor,
                                 descriptor.idProduct, descriptor.bDeviceClass, descriptor.bDeviceSubClass);
        return true;
    });
    usblog::line(LOG_INFO, usblog::kFoundIds, result.c_str());
    return result;
}

int getVid(const std::string& text)
{
    return findIdAt(text, "getVid", true);
}

int getPid(const std::string& text)
{
    return findIdAt(text, "getPid", false);
}
