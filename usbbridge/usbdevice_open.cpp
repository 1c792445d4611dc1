// Opening and closing a device, and what is read from it at open.
#include "usbdevice.h"

#include "deviceid.h"
#include "registries.h"
#include "reportdescriptor.h"
#include "usberrors.h"
#include "usbsession.h"

#include <libusb.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>

const char* const kMakerProductWord = "VELLORAD";

namespace {

constexpr int kInterface = 0;
constexpr uint16_t kDfuProductId = 0xDF11;
constexpr uint16_t kDfuVendorId = 0x0483;
constexpr uint16_t kNineByteOutputProductId = 0x040A;
constexpr uint16_t kDoubledLimitsVendor = 0x5543;
constexpr int kStringBufferSize = 256;
constexpr unsigned kReportDescriptorTimeoutMs = 5000;

bool isDfuMode(uint16_t vendorId, uint16_t productId)
{
    return vendorId == kDfuVendorId || productId == kDfuProductId;
}

bool hasFeatureSequence(uint16_t vendorId)
{
    return vendorId == 0x172F || vendorId == 0x08CA;
}

// The supported device of the list whose id occurs in `ids`; nullptr when none.
libusb_device* findMatchingDevice(libusb_device** list, ssize_t count, const std::string& ids)
{
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor;
        if (libusb_get_device_descriptor(list[i], &descriptor) < 0) {
            syslog(LOG_INFO, "USBBRIDGE: Unable to retrieve device descriptor so we cannot validate a device match.  Moving on to next device.");
            continue;
        }
        syslog(LOG_INFO, "USBBRIDGE: Found VID: %s", formatVendorForLog(descriptor.idVendor).c_str());
        if (!isSupportedVendor(descriptor.idVendor))
            continue;
        const std::string id = formatDeviceId(libusb_get_bus_number(list[i]), libusb_get_device_address(list[i]),
                                              descriptor.idVendor, descriptor.idProduct,
                                              descriptor.bDeviceClass, descriptor.bDeviceSubClass);
        if (ids.find(id) == std::string::npos)
            continue;
        syslog(LOG_INFO, "USBBRIDGE: open_Device() Found : %s", id.c_str());
        return list[i];
    }
    return nullptr;
}

std::string readAsciiString(libusb_device_handle* handle, uint16_t index)
{
    unsigned char buffer[kStringBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    libusb_get_string_descriptor_ascii(handle, uint8_t(index), buffer, sizeof buffer - 1);
    return std::string(reinterpret_cast<const char*>(buffer));
}

}  // namespace

USBDevice::USBDevice()
{
    usbDevices().add(this);
}

USBDevice::~USBDevice()
{
    usbDevices().remove(this);
    // Java closes before it destroys; this only guards native callers.
    if (m_usb_handle)
        close_Device();
}

bool USBDevice::open_Device(const std::string& ids)
{
    bool opened = false;
    bool handleOpened = false;
    const bool claimed = UsbSession::acquireForOpen();
    if (!claimed) {
        syslog(LOG_DEBUG, "USBBRIDGE: open_Device() failed.  No USB context; subscribe first.");
    } else {
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(nullptr, &list);
        syslog(LOG_INFO, "USBBRIDGE: open_Device() Looking For : %s", ids.c_str());
        if (libusb_device* chosen = findMatchingDevice(list, count, ids))
            opened = openChosenDevice(chosen, handleOpened);
        if (list)
            libusb_free_device_list(list, 1);
    }
    // Once a handle was opened, closing it gives the context back.
    if (claimed && !handleOpened)
        UsbSession::releaseAfterClose();
    sleep(1);
    return opened;
}

bool USBDevice::openChosenDevice(libusb_device* device, bool& handleOpened)
{
    libusb_device_descriptor descriptor;
    int result = libusb_get_device_descriptor(device, &descriptor);
    if (result < 0) {
        syslog(LOG_DEBUG, "USBBRIDGE: Unable to retrieve device descriptor.  Device will not be opened. Error Code (%s).",
               getLibUSBErrorString(result).c_str());
        return false;
    }
    if (m_usb_handle) {
        syslog(LOG_DEBUG, "USBBRIDGE: m_usb_handle is not NULL.  Device is already open.");
        return false;
    }
    m_vid = descriptor.idVendor;
    m_pid = descriptor.idProduct;
    m_i_serial_number = descriptor.iSerialNumber;
    m_i_manufacturer = descriptor.iManufacturer;
    m_i_product = descriptor.iProduct;
    m_max_x = 0;
    m_max_y = 0;
    m_driver_detached = false;

    result = libusb_open(device, &m_usb_handle);
    if (result != 0) {
        m_usb_handle = nullptr;
        syslog(LOG_DEBUG, "USBBRIDGE: libusb_open failed with error code %s", getLibUSBErrorString(result).c_str());
        return false;
    }
    handleOpened = true;

    if (!readInterfaceLayout(device)) {
        closeDevice(false);
        return false;
    }
    if (libusb_kernel_driver_active(m_usb_handle, kInterface) == 1) {
        if (libusb_detach_kernel_driver(m_usb_handle, kInterface) != 0) {
            syslog(LOG_DEBUG, "USBBRIDGE: Failed to detach active Kernel Driver.");
            closeDevice(false);
            return false;
        }
        m_driver_detached = true;
    }
    if (libusb_claim_interface(m_usb_handle, kInterface) != 0) {
        syslog(LOG_DEBUG, "USBBRIDGE: Unable to claim interface. Closing device.");
        closeDevice(true);
        return false;
    }
    get_Device_Info();

    if (isDfuMode(m_vid, m_pid)) {
        if (m_manufacturer.find(kMakerProductWord) != std::string::npos)
            return true;
        closeDevice(true);
        syslog(LOG_DEBUG, "USBBRIDGE: DFU Device isn't ours.  Closing device.");
        return false;
    }
    m_reading = true;
    m_read_thread = std::thread(&USBDevice::readThreadLoop, this);
    return true;
}

bool USBDevice::readInterfaceLayout(libusb_device* device)
{
    libusb_config_descriptor* config = nullptr;
    const int result = libusb_get_active_config_descriptor(device, &config);
    if (result != 0) {
        syslog(LOG_DEBUG, "USBBRIDGE: Unable to retrieve active configuration descriptor.  Device will not be opened. Error Code (%s).",
               getLibUSBErrorString(result).c_str());
        return false;
    }
    int endpointPacketSize = 0;
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
        const libusb_interface_descriptor& setting = config->interface[0].altsetting[0];
        m_i_interface = setting.iInterface;
        if (setting.bNumEndpoints > 0)
            endpointPacketSize = setting.endpoint[0].wMaxPacketSize;
    }
    libusb_free_config_descriptor(config);

    m_input_report_length = m_pid == kDfuProductId ? 64 : endpointPacketSize;
    m_output_report_length = m_pid == kNineByteOutputProductId ? 9 : m_input_report_length;
    // Without an IN endpoint there is nothing to read reports from.
    if (m_input_report_length == 0 && !isDfuMode(m_vid, m_pid)) {
        syslog(LOG_DEBUG, "USBBRIDGE: Interface 0 has no endpoint.  Device will not be opened.");
        return false;
    }
    return true;
}

void USBDevice::get_Device_Info()
{
    struct StringField {
        uint16_t index;
        std::string& field;
    };
    const StringField fields[] = {{m_i_manufacturer, m_manufacturer},
                                  {m_i_product, m_product_name},
                                  {m_i_interface, m_firmware_version},
                                  {m_i_serial_number, m_serial_number}};
    for (const StringField& f : fields) {
        if (f.index != 0)
            f.field = readAsciiString(m_usb_handle, f.index);
    }

    unsigned char descriptor[256];
    std::memset(descriptor, 0, sizeof descriptor);
    const int length = libusb_control_transfer(m_usb_handle, 0x81, LIBUSB_REQUEST_GET_DESCRIPTOR, 0x2200, 0,
                                               descriptor, sizeof descriptor, kReportDescriptorTimeoutMs);
    if (length < 0) {
        syslog(LOG_DEBUG, "USBBRIDGE:  get_Device_Info() Retrieving Report descriptor Failed...");
    } else {
        ReportLimits limits{m_max_x, m_max_y};
        parseReportLimits(descriptor, size_t(length), limits);
        m_max_x = limits.maxX;
        m_max_y = limits.maxY;
    }

    if (m_vid == kDoubledLimitsVendor) {
        m_max_x *= 2;
        m_max_y *= 2;
    } else if (hasFeatureSequence(m_vid)) {
        runVendorFeatureSequence();
    }
}

void USBDevice::close_Device()
{
    closeDevice(false);
}

void USBDevice::closeDevice(bool reattachDriver)
{
    if (!m_usb_handle)
        return;
    const int handle = pointerForLog(m_usb_handle);
    syslog(LOG_DEBUG, "USBBRIDGE: close_Device on handle %d", handle);
    stopReader();
    syslog(LOG_DEBUG, "USBBRIDGE: close_Device: About to clear input report queue for handle %d", handle);
    clearQueue();
    syslog(LOG_DEBUG, "USBBRIDGE: close_Device: About to release interface and close for handle %d", handle);
    libusb_release_interface(m_usb_handle, kInterface);
    if (reattachDriver && m_driver_detached)
        libusb_attach_kernel_driver(m_usb_handle, kInterface);
    m_driver_detached = false;
    libusb_close(m_usb_handle);
    m_usb_handle = nullptr;
    UsbSession::releaseAfterClose();
}
