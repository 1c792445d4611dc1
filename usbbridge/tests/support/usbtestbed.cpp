/*
 * Emulates USB devices in a umockdev testbed. addDevice() turns a spec into umockdev's text
 * description, registers it and then creates the FakeUsbDevice for the matching /dev/bus/usb path.
 * The testbed needs umockdev's library preloaded, so relaunchUnderUmockdev() has to run before one
 * is constructed; the constructor throws otherwise. The Devices functions supply specs derived
 * from one pen tablet.
 */
#include "usbtestbed.h"

#include <umockdev.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

std::string hex(const Bytes& bytes)
{
    std::string text;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    // At most 511 characters come back; longer text is cut without notice, so what goes in must
    // stay below that.
    char text[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

// The device in umockdev's text format: the USB device with its sysfs
// attributes and descriptors, and its HID interface.
std::string describe(const FakeUsbDeviceSpec& spec, const std::string& sysPath, int bus, int address)
{
    const std::string descriptors = hex(FakeUsbDevice::descriptors(spec));
    // A bus takes 128 minors: bus 1, address 2 gives 0 * 128 + 2 - 1 = 1.
    const int minor = (bus - 1) * 128 + address - 1;
    std::string text;
    text += "P: " + sysPath + "\n";
    text += format("N: bus/usb/%03d/%03d=%s\n", bus, address, descriptors.c_str());
    text += format("E: DEVNAME=/dev/bus/usb/%03d/%03d\n", bus, address);
    text += "E: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb\n";
    text += format("E: PRODUCT=%x/%x/100\n", spec.vendorId, spec.productId);
    text += format("E: TYPE=%d/%d/0\n", spec.deviceClass, spec.deviceSubclass);
    text += format("E: BUSNUM=%03d\nE: DEVNUM=%03d\nE: MAJOR=189\nE: MINOR=%d\n", bus, address, minor);
    // The doubled backslash reaches umockdev as a backslash and an n, its escape for the newline
    // inside an attribute's value; the real newline after it ends the record's line.
    text +=
        format("A: bConfigurationValue=1\\n\nA: bDeviceClass=%02x\\n\nA: bNumConfigurations=1\\n\n", spec.deviceClass);
    text += "A: bNumInterfaces= 1\\n\n";
    text += format("A: busnum=%d\\n\nA: devnum=%d\\n\nA: dev=189:%d\\n\n", bus, address, minor);
    text += format("A: idProduct=%04x\\n\nA: idVendor=%04x\\n\nA: speed=12\\n\n", spec.productId, spec.vendorId);
    text += "H: descriptors=" + descriptors + "\n\n";
    // The blank line before ended the device's record. This one describes its interface as a child
    // directory, such as 1-2:1.0 below 1-2.
    text += "P: " + sysPath + format("/%d-%d:1.0\n", bus, address);
    text += "E: DEVTYPE=usb_interface\nE: DRIVER=usbhid\nE: INTERFACE=3/0/0\nE: SUBSYSTEM=usb\n";
    text += "A: bInterfaceClass=03\\n\nA: bInterfaceNumber=00\\n\n";
    return text;
}

}  // namespace

struct UsbTestbed::Entry
{
    std::string sysPath;
    std::unique_ptr<FakeUsbDevice> device;
};

UsbTestbed::UsbTestbed() : m_testbed(umockdev_testbed_new())
{
    if (!umockdev_in_mock_environment())
        throw std::runtime_error("not running under umockdev's preload library");
}

UsbTestbed::~UsbTestbed()
{
    // The fake devices were created with m_testbed, so they go while it still exists.
    m_entries.clear();
    g_object_unref(m_testbed);
}

FakeUsbDevice& UsbTestbed::addDevice(const FakeUsbDeviceSpec& spec, int bus, int address)
{
    auto entry = std::make_unique<Entry>();
    entry->sysPath = format("/devices/pci0000:00/0000:00:14.0/usb%d/%d-%d", bus, bus, address);
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(m_testbed, describe(spec, entry->sysPath, bus, address).c_str(), &error)) {
        // The message is copied because g_error_free() releases it before the throw.
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("umockdev_testbed_add_from_string: " + message);
    }
    entry->device = std::make_unique<FakeUsbDevice>(m_testbed, format("/dev/bus/usb/%03d/%03d", bus, address), spec);
    m_entries.push_back(std::move(entry));
    // The device lives on the heap, so the reference stays valid when m_entries grows.
    return *m_entries.back()->device;
}

// The "remove" event goes out while the device's sysfs entry still exists, and the entry is
// deleted after it. The FakeUsbDevice stays in m_entries, so the caller's reference remains
// usable. A device that is not in the list is ignored.
void UsbTestbed::unplug(FakeUsbDevice& device)
{
    for (auto& entry : m_entries) {
        if (entry->device.get() != &device)
            continue;
        device.unplug();
        const std::string sysPath = "/sys" + entry->sysPath;
        umockdev_testbed_uevent(m_testbed, sysPath.c_str(), "remove");
        umockdev_testbed_remove_device(m_testbed, sysPath.c_str());
        return;
    }
}

void relaunchUnderUmockdev(char** argv)
{
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "libumockdev-preload"))
        return;
    setenv("LD_PRELOAD", "libumockdev-preload.so.0", 1);
    // The sanitizers' runtimes want to come first; the preload library is
    // only an interposer of system calls.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
    // execv returns only when it fails. The new run finds the library in LD_PRELOAD and leaves at
    // the check above, so the program restarts once.
    execv("/proc/self/exe", argv);
    std::perror("execv");
    std::exit(1);
}

namespace Devices {

// Two-byte values go low byte first: 4095 is 0x0FFF and becomes 0xFF, 0x0F.
Bytes penReportDescriptor(uint16_t maxX, uint16_t maxY)
{
    return {0x05, 0x0D,          0x09,
            0x02, 0xA1,          0x01,  // digitizer, pen, application
            0x05, 0x01,          0x09,
            0x30, 0x15,          0x00,                // generic desktop, X, logical minimum 0
            0x26, uint8_t(maxX), uint8_t(maxX >> 8),  // logical maximum X
            0x75, 0x10,          0x95,
            0x01, 0x81,          0x02,                // 16 bits, 1, input
            0x09, 0x31,                               // Y
            0x26, uint8_t(maxY), uint8_t(maxY >> 8),  // logical maximum Y
            0x81, 0x02,          0xC0};
}

FakeUsbDeviceSpec tablet(uint16_t vendorId, uint16_t productId)
{
    FakeUsbDeviceSpec spec;
    spec.vendorId = vendorId;
    spec.productId = productId;
    spec.manufacturer = "Test Maker";
    spec.product = "Test Pen";
    spec.serialNumber = "SN0001";
    spec.interfaceName = "1.07";
    spec.reportDescriptor = penReportDescriptor(4095, 2047);
    return spec;
}

FakeUsbDeviceSpec dfuDevice(const std::string& manufacturer)
{
    FakeUsbDeviceSpec spec = tablet(0x0483, 0xDF11);
    spec.manufacturer = manufacturer;
    // No interrupt IN endpoint, and below no report descriptor either: such a device takes
    // requests but sends no pen reports.
    spec.inPacketSize = 0;
    spec.reportDescriptor.clear();
    return spec;
}

FakeUsbDeviceSpec unsupported()
{
    return tablet(0x1234, 0x5678);
}

}  // namespace Devices
