#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct libusb_device;
struct libusb_device_handle;
struct libusb_transfer;
namespace usblog {
struct DfuTexts;
}

// One USB HID input device of the supported vendors: opened by its device id,
// read by a reader thread into a report queue, written on its interrupt OUT
// endpoint or control pipe, and driven through DFU requests in DFU mode.
// Every live object is registered, so that Java handles can be checked.
class USBDevice
{
public:
    USBDevice();
    virtual ~USBDevice();
    USBDevice(const USBDevice&) = delete;
    USBDevice& operator=(const USBDevice&) = delete;

    // Opens the first supported device whose id occurs in `ids`. Needs the
    // default USB context of a subscription. Always takes at least a second.
    bool open_Device(const std::string& ids);
    void close_Device();
    bool isOpen() const { return m_usb_handle != nullptr; }

    // Input reports, oldest first; 0 when none is queued.
    int read_Device(char* destination, int destinationLength, long timeout);
    void clearQueue();

    int write_Device(const char* data, int length, long timeout);
    int writeToControlTransfer(const char* data, int length);
    int get_HIDReport(char* data, int length, long timeout);
    int set_HIDReport(const char* data, int length, long timeout);
    unsigned char get_Out_Endpoint() const;

    int dfuDetach();
    int dfuDownload(int block, const char* data, int length);
    int dfuGetStatus(char* out);
    int dfuClearStatus();
    int dfuGetState(char* out);
    int dfuAbort();

    uint16_t getVID() const { return m_vid; }
    uint16_t getPID() const { return m_pid; }
    int32_t GetMaxX() const { return m_max_x; }
    int32_t GetMaxY() const { return m_max_y; }
    std::string GetSerialNumber() const { return m_serial_number; }
    std::string GetFirmwareVersion() const { return m_firmware_version; }
    std::string GetProductName() const { return m_product_name; }
    int inputReportLength() const { return m_input_report_length; }

private:
    enum class ReaderStep
    {
        Report,
        Retry,
        Stop
    };

    bool openChosenDevice(libusb_device* device, bool& handleOpened);
    bool readInterfaceLayout(libusb_device* device);
    void get_Device_Info();
    void runVendorFeatureSequence();
    void sendFeatureCommand(const unsigned char (&command)[3]);
    bool readFeatureValue(unsigned char (&reply)[256]);
    void closeDevice(bool reattachDriver);
    void stopReader();

    void readThreadLoop();
    ReaderStep readOneReport(libusb_transfer* transfer, std::vector<char>& buffer);

    // Whether the device can be written to; logs the request's own text when not.
    bool handleReady(const char* nullHandleText, const char* noDeviceText) const;

    // DFU requests share their control transfer.
    int dfuControl(uint8_t requestType, uint8_t request, uint16_t value, unsigned char* data, uint16_t length);
    int dfuSimpleRequest(uint8_t request, const usblog::DfuTexts& texts);
    // Reads `length` bytes into `out`; the count read, or 0 when fewer came.
    int dfuReadRequest(uint8_t request, const usblog::DfuTexts& texts, char* out, uint16_t length);

    int32_t m_input_report_length = 0;
    std::deque<std::vector<char>> m_report_queue;
    std::mutex m_queue_mutex;
    std::atomic<bool> m_reading{false};
    libusb_device_handle* m_usb_handle = nullptr;
    uint16_t m_vid = 0;
    uint16_t m_pid = 0;
    std::string m_product_name;
    std::string m_manufacturer;
    std::string m_serial_number;
    std::string m_firmware_version;
    int32_t m_max_x = 0;
    int32_t m_max_y = 0;
    uint16_t m_i_serial_number = 0;
    uint16_t m_i_manufacturer = 0;
    uint16_t m_i_product = 0;
    uint16_t m_i_interface = 0;
    int32_t m_output_report_length = 0;
    std::thread m_read_thread;

    // The reader's pending IN transfer, which closing cancels.
    std::mutex m_transfer_mutex;
    libusb_transfer* m_active_transfer = nullptr;
    bool m_driver_detached = false;
};

// The maker's word that the manufacturer string of a DFU-mode device holds.
extern const char* const kMakerProductWord;
