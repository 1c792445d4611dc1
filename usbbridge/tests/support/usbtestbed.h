#pragma once

#include "fakeusbdevice.h"

#include <memory>
#include <string>
#include <vector>

// A umockdev testbed of USB devices in this process. Programs see it through
// umockdev's preload library, this process (see relaunchUnderUmockdev) and
// its children alike. Adding a device sends udev "add" events for it and its
// interface; unplugging sends "remove".
class UsbTestbed
{
public:
    UsbTestbed();
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed&) = delete;
    UsbTestbed& operator=(const UsbTestbed&) = delete;

    FakeUsbDevice& addDevice(const FakeUsbDeviceSpec& spec, int bus, int address);
    void unplug(FakeUsbDevice& device);

private:
    struct Entry;
    UMockdevTestbed* m_testbed;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

// Re-executes the running program with umockdev's preload library unless it
// is loaded; call first thing in main().
void relaunchUnderUmockdev(char** argv);

// Typical devices of the supported vendors, as the tests use them.
namespace Devices {
FakeUsbDeviceSpec tablet(uint16_t vendorId, uint16_t productId);
FakeUsbDeviceSpec dfuDevice(const std::string& manufacturer);
FakeUsbDeviceSpec unsupported();
// A report descriptor with the given X and Y logical maxima.
Bytes penReportDescriptor(uint16_t maxX, uint16_t maxY);
}  // namespace Devices
