// Opening and closing a device, and what is read from it at open.
#include "usbdevice.h"

#include "deviceid.h"
#include "devicequirks.h"
#include "registries.h"
#include "reportdescriptor.h"
#include "usberrors.h"
#include "usblog.h"
#include "usbsession.h"

#include <libusb.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>

const char* const kMakerProductWord = "VELLORAD";

namespace {

// How open_Device names itself in its log lines.
constexpr char kOpenName[] = "open_Device";
constexpr int kInterface = 0;
constexpr int kStringBufferSize = 256;
constexpr unsigned kReportDescriptorTimeoutMs = 5000;

// The supported device of the list whose id occurs in `ids`; nullptr when none.
libusb_device* findMatchingDevice(libusb_device** list, ssize_t count, const std::string& ids)
{
    // A failed listing gives a negative count, so the loop does not run and the result is nullptr.
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor;
        if (libusb_get_device_descriptor(list[i], &descriptor) < 0) {
            usblog::line(LOG_INFO, usblog::kOpenDescriptorUnreadable);
            continue;
        }
        usblog::line(LOG_INFO, usblog::kFoundVendor, formatVendorForLog(descriptor.idVendor).c_str());
        if (!isSupportedVendor(descriptor.idVendor))
            continue;
        // The id is searched as a substring, so `ids` may hold several ids. The order of the
        // libusb list decides which device wins, not the order within `ids`.
        const std::string id =
            formatDeviceId(libusb_get_bus_number(list[i]), libusb_get_device_address(list[i]), descriptor.idVendor,
                           descriptor.idProduct, descriptor.bDeviceClass, descriptor.bDeviceSubClass);
        if (ids.find(id) == std::string::npos)
            continue;
        usblog::line(LOG_INFO, usblog::kFoundAt, kOpenName, id.c_str());
        // The pointer is borrowed from the list, so the caller must open the device before it
        // frees the list.
        return list[i];
    }
    return nullptr;
}

std::string readAsciiString(libusb_device_handle* handle, uint16_t index)
{
    unsigned char buffer[kStringBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    // The result is ignored: the zeroed buffer and the byte held back guarantee a terminator, and
    // a failed read yields an empty string.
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
    // Deregistered before closing, so a handle check no longer finds an object that is being torn
    // down.
    usbDevices().remove(this);
    // Java closes before it destroys; this only guards native callers.
    if (m_usb_handle)
        close_Device();
}

bool USBDevice::open_Device(const std::string& ids)
{
    bool opened = false;
    bool handleOpened = false;
    // A successful acquire must be matched by one release. Either closeDevice does it for an
    // opened handle, or the end of this function does when no handle was opened. `handleOpened`
    // tells the two apart, even when the open failed later and already closed the handle.
    const bool claimed = UsbSession::acquireForOpen();
    if (!claimed) {
        usblog::line(LOG_DEBUG, usblog::kNoUsbContext);
    } else {
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(nullptr, &list);
        usblog::line(LOG_INFO, usblog::kLookingFor, kOpenName, ids.c_str());
        if (libusb_device* chosen = findMatchingDevice(list, count, ids))
            opened = openChosenDevice(chosen, handleOpened);
        // Drops the list's references to its devices. An opened handle holds its own reference, so
        // the chosen device outlives the list.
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
        usblog::line(LOG_DEBUG, usblog::kChosenDescriptorUnreadable, getLibUSBErrorString(result).c_str());
        return false;
    }
    // Tested before the fields below are overwritten, so a second open leaves the ids and limits
    // of the device in use intact. `handleOpened` stays false, and open_Device returns just the
    // claim of this attempt.
    if (m_usb_handle) {
        usblog::line(LOG_DEBUG, usblog::kAlreadyOpen);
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
        usblog::line(LOG_DEBUG, usblog::kOpenFailed, getLibUSBErrorString(result).c_str());
        return false;
    }
    // Set before the first step that can fail with the handle open, since from here on closeDevice
    // gives the context back.
    handleOpened = true;

    if (!readInterfaceLayout(device)) {
        closeDevice(false);
        return false;
    }
    // Only 1 means that a driver is bound. Both 0 and an error, such as a platform without support
    // for this query, go straight on to claiming.
    if (libusb_kernel_driver_active(m_usb_handle, kInterface) == 1) {
        if (libusb_detach_kernel_driver(m_usb_handle, kInterface) != 0) {
            usblog::line(LOG_DEBUG, usblog::kDetachFailed);
            closeDevice(false);
            return false;
        }
        m_driver_detached = true;
    }
    if (libusb_claim_interface(m_usb_handle, kInterface) != 0) {
        usblog::line(LOG_DEBUG, usblog::kClaimFailed);
        // Passing true hands the interface back to the kernel driver, but only if this open had
        // detached it.
        closeDevice(true);
        return false;
    }
    // Runs while no reader thread exists, so ids, limits and version are complete before the first
    // report is read.
    get_Device_Info();

    // A DFU-mode device is accepted by its manufacturer string, read just above. It returns
    // without a reader thread, as it is driven by control requests.
    if (hasQuirk(m_vid, m_pid, kQuirkDfuMode)) {
        if (m_manufacturer.find(kMakerProductWord) != std::string::npos)
            return true;
        closeDevice(true);
        usblog::line(LOG_DEBUG, usblog::kDfuNotOurs);
        return false;
    }
    // Set before the thread starts, so that the new thread cannot find it still false.
    m_reading = true;
    m_read_thread = std::thread(&USBDevice::readThreadLoop, this);
    return true;
}

bool USBDevice::readInterfaceLayout(libusb_device* device)
{
    libusb_config_descriptor* config = nullptr;
    const int result = libusb_get_active_config_descriptor(device, &config);
    if (result != 0) {
        usblog::line(LOG_DEBUG, usblog::kConfigurationUnreadable, getLibUSBErrorString(result).c_str());
        return false;
    }
    // Stays 0 when there is no interface or endpoint, which the length check further down turns
    // into a refusal unless the device is in DFU mode.
    int endpointPacketSize = 0;
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
        const libusb_interface_descriptor& setting = config->interface[0].altsetting[0];
        m_i_interface = setting.iInterface;
        if (setting.bNumEndpoints > 0)
            endpointPacketSize = setting.endpoint[0].wMaxPacketSize;
    }
    // `setting` points into this descriptor, so what is needed from it has been copied out by now.
    libusb_free_config_descriptor(config);

    // A first endpoint with 64-byte packets gives 64 for input and, without the nine-byte quirk,
    // 64 for output too. The output length falls back on the input length, so the input must be
    // settled first.
    m_input_report_length = hasQuirk(m_vid, m_pid, kQuirkDfuReportLength) ? kDfuInputReportLength : endpointPacketSize;
    m_output_report_length =
        hasQuirk(m_vid, m_pid, kQuirkNineByteOutput) ? kNineByteOutputLength : m_input_report_length;
    // Without an IN endpoint there is nothing to read reports from.
    if (m_input_report_length == 0 && !hasQuirk(m_vid, m_pid, kQuirkDfuMode)) {
        usblog::line(LOG_DEBUG, usblog::kNoEndpoint);
        return false;
    }
    return true;
}

void USBDevice::get_Device_Info()
{
    struct StringField
    {
        uint16_t index;
        std::string& field;
    };
    const StringField fields[] = {{m_i_manufacturer, m_manufacturer},
                                  {m_i_product, m_product_name},
                                  {m_i_interface, m_firmware_version},
                                  {m_i_serial_number, m_serial_number}};
    // Index 0 means in USB that the device has no such string, and the field then keeps its value.
    // The firmware version comes from the interface string here and may be replaced by the feature
    // sequence below.
    for (const StringField& f : fields) {
        if (f.index != 0)
            f.field = readAsciiString(m_usb_handle, f.index);
    }

    unsigned char descriptor[256];
    std::memset(descriptor, 0, sizeof descriptor);
    // Standard request to interface 0: 0x22 in the high byte of wValue is the HID report
    // descriptor. At most 256 bytes are fetched, and the parser sees only the length that arrived.
    const int length = libusb_control_transfer(m_usb_handle, 0x81, LIBUSB_REQUEST_GET_DESCRIPTOR, 0x2200, 0, descriptor,
                                               sizeof descriptor, kReportDescriptorTimeoutMs);
    if (length < 0) {
        usblog::line(LOG_DEBUG, usblog::kReportDescriptorFailed);
    } else {
        ReportLimits limits{m_max_x, m_max_y};
        parseReportLimits(descriptor, size_t(length), limits);
        m_max_x = limits.maxX;
        m_max_y = limits.maxY;
    }

    // Needs the parsed limits: a maxX of 1000 becomes 2000. A device with both quirks gets the
    // doubling alone.
    if (hasQuirk(m_vid, m_pid, kQuirkDoubledLimits)) {
        m_max_x *= 2;
        m_max_y *= 2;
    } else if (hasQuirk(m_vid, m_pid, kQuirkFeatureSequence)) {
        runVendorFeatureSequence();
    }
}

void USBDevice::close_Device()
{
    // An ordinary close leaves the kernel driver detached; only a failed open asks for it back.
    closeDevice(false);
}

void USBDevice::closeDevice(bool reattachDriver)
{
    // Makes a repeated close harmless and keeps the context from being released twice.
    if (!m_usb_handle)
        return;
    const int handle = pointerForLog(m_usb_handle);
    usblog::line(LOG_DEBUG, usblog::kClosing, handle);
    // Must come first: a running reader could refill the queue after it is cleared, or use the
    // handle after it is closed.
    stopReader();
    usblog::line(LOG_DEBUG, usblog::kClearingQueue, handle);
    clearQueue();
    usblog::line(LOG_DEBUG, usblog::kReleasing, handle);
    // The claim has to go before the kernel driver can bind to the interface again.
    libusb_release_interface(m_usb_handle, kInterface);
    if (reattachDriver && m_driver_detached)
        libusb_attach_kernel_driver(m_usb_handle, kInterface);
    m_driver_detached = false;
    libusb_close(m_usb_handle);
    m_usb_handle = nullptr;
    // Comes after libusb_close, because libusb needs its handles closed before their context ends.
    UsbSession::releaseAfterClose();
}
