// The reader thread, the report queue and the two ways of writing a report.
#include "usbdevice.h"

#include "devicequirks.h"
#include "handleregistry.h"
#include "usberrors.h"
#include "usblog.h"

#include <libusb.h>
#include <syslog.h>

#include <algorithm>
#include <cstring>

namespace {

// Bit 7 of an endpoint address gives the direction: 0x81 is endpoint 1 towards the host, 0x01 and
// 0x02 are endpoints 1 and 2 towards the device.
constexpr unsigned char kInEndpoint = 0x81;
constexpr unsigned char kOutEndpoint1 = 0x01;
constexpr unsigned char kOutEndpoint2 = 0x02;
constexpr unsigned kControlWriteTimeoutMs = 200;
// The high byte is the HID report type, the low byte the report id: 0x0302 is feature report 2,
// 0x0200 is output report 0.
constexpr uint16_t kFeatureReportId2 = 0x0302;
constexpr uint16_t kOutputReportId0 = 0x0200;

// Results after which the device will not send again.
bool isFatalReadResult(int result)
{
    // Time-out, overflow and interruption are left out, so after those the reader tries again.
    return result == LIBUSB_ERROR_IO || result == LIBUSB_ERROR_ACCESS || result == LIBUSB_ERROR_NO_DEVICE
           || result == LIBUSB_ERROR_PIPE || result == LIBUSB_ERROR_OTHER;
}

// The result code a synchronous interrupt transfer would have given.
int resultOfStatus(libusb_transfer_status status)
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return 0;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL:
        return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW:
        return LIBUSB_ERROR_OVERFLOW;
    // Not a fatal result: after a cancellation by stopReader() the loop ends because m_reading is
    // false.
    case LIBUSB_TRANSFER_CANCELLED:
        return LIBUSB_ERROR_INTERRUPTED;
    default:
        return LIBUSB_ERROR_IO;
    }
}

// The first `length` bytes of a report into a cleared buffer, as many as fit.
void copyReport(std::vector<unsigned char>& buffer, const char* data, int length)
{
    // A negative length counts as 0; cast directly to size_t it would become huge. With a 64-byte
    // buffer, length 80 copies 64 bytes and length 10 leaves 54 zeros behind the data.
    const size_t count = std::min(buffer.size(), size_t(std::max(length, 0)));
    if (count > 0)
        std::memcpy(buffer.data(), data, count);
}

void logReadFailure(int received, int result)
{
    usblog::line(LOG_DEBUG, usblog::kReadFailed, received, getLibUSBErrorString(result).c_str());
}

void LIBUSB_CALL markCompleted(libusb_transfer* transfer)
{
    // Pairs with the acquire load in readOneReport(): once that sees 1, the transfer's status and
    // actual_length are visible too, even if another thread ran this callback.
    __atomic_store_n(static_cast<int*>(transfer->user_data), 1, __ATOMIC_RELEASE);
}

}  // namespace

// Runs until a read says Stop or stopReader() clears m_reading. If the transfer can't be allocated
// the loop is skipped, and freeing a null transfer does nothing.
void USBDevice::readThreadLoop()
{
    usblog::line(LOG_DEBUG, usblog::kReaderStarting, m_product_name.c_str(), m_firmware_version.c_str());
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    while (transfer) {
        // A new buffer each pass, because a queued one is moved away. It is zeroed so that a short
        // report ends in zeros.
        std::vector<char> buffer(size_t(m_input_report_length), 0);
        const ReaderStep step = readOneReport(transfer, buffer);
        if (step == ReaderStep::Stop)
            break;
        if (step == ReaderStep::Report) {
            std::lock_guard<std::mutex> lock(m_queue_mutex);
            m_report_queue.push_back(std::move(buffer));
        }
        if (!m_reading)
            break;
    }
    libusb_free_transfer(transfer);
    usblog::line(LOG_DEBUG, usblog::kReaderStopped);
}

// One interrupt IN transfer without time-out. It is asynchronous so that
// closing can cancel it while it waits.
USBDevice::ReaderStep USBDevice::readOneReport(libusb_transfer* transfer, std::vector<char>& buffer)
{
    // The callback writes to this local through user_data, so once the transfer is submitted this
    // method must not return before the callback has run.
    int completed = 0;
    libusb_fill_interrupt_transfer(transfer, m_usb_handle, kInEndpoint, reinterpret_cast<unsigned char*>(buffer.data()),
                                   m_input_report_length, markCompleted, &completed, 0);
    {
        // Checking m_reading and submitting share one lock with stopReader(). Otherwise a transfer
        // submitted just after the stop would have nobody to cancel it, and the join could wait
        // for ever.
        std::lock_guard<std::mutex> lock(m_transfer_mutex);
        if (!m_reading)
            return ReaderStep::Stop;
        const int result = libusb_submit_transfer(transfer);
        if (result != 0) {
            // A refused submission returns at once: retrying would spin.
            logReadFailure(0, result);
            return ReaderStep::Stop;
        }
        m_active_transfer = transfer;
    }
    while (!__atomic_load_n(&completed, __ATOMIC_ACQUIRE)) {
        // Passing the flag lets libusb check it again under its own locks, so this doesn't sleep
        // on when another thread has already handled the completion.
        const int result = libusb_handle_events_completed(nullptr, &completed);
        // Even when event handling fails, libusb still owns the transfer and the buffer. The
        // cancellation is requested and the loop goes on waiting for the callback.
        if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED)
            libusb_cancel_transfer(transfer);
    }
    {
        // Cleared under the lock before the transfer is reused or freed, so stopReader() never
        // cancels one that is no longer in flight.
        std::lock_guard<std::mutex> lock(m_transfer_mutex);
        m_active_transfer = nullptr;
    }
    const int result = resultOfStatus(transfer->status);
    const int received = transfer->actual_length;
    // An empty transfer with result 0 isn't a report; it is logged and retried. The received count
    // isn't passed on: 10 bytes in a 64-byte buffer are queued as 64.
    if (result == 0 && received > 0)
        return ReaderStep::Report;
    logReadFailure(received, result);
    return isFatalReadResult(result) ? ReaderStep::Stop : ReaderStep::Retry;
}

void USBDevice::stopReader()
{
    {
        // The lock is released before the join, since the reader needs it to clear
        // m_active_transfer; joining while holding it would deadlock.
        std::lock_guard<std::mutex> lock(m_transfer_mutex);
        m_reading = false;
        if (m_active_transfer)
            libusb_cancel_transfer(m_active_transfer);
    }
    if (m_read_thread.joinable())
        m_read_thread.join();
}

// Doesn't wait for the device: hands out the oldest queued report, or returns 0 when there is
// none.
int USBDevice::read_Device(char* destination, int, long)
{
    std::vector<char> report;
    {
        std::lock_guard<std::mutex> lock(m_queue_mutex);
        if (m_report_queue.empty())
            return 0;
        // Moved out under the lock, so the copy to the caller doesn't hold up the reader.
        report = std::move(m_report_queue.front());
        m_report_queue.pop_front();
    }
    std::memcpy(destination, report.data(), report.size());
    return int(report.size());
}

// A reader that is still running can queue more afterwards, so the queue stays empty only once
// stopReader() has returned.
void USBDevice::clearQueue()
{
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    m_report_queue.clear();
}

unsigned char USBDevice::get_Out_Endpoint() const
{
    return hasQuirk(m_vid, m_pid, kQuirkOutEndpoint2) ? kOutEndpoint2 : kOutEndpoint1;
}

int USBDevice::write_Device(const char* data, int length, long timeout)
{
    if (length > m_input_report_length)
        return 0;
    std::vector<unsigned char> buffer(size_t(m_output_report_length), 0);
    copyReport(buffer, data, length);
    if (!handleReady(usblog::kWriteNullHandle, usblog::kWriteNoDevice))
        return 0;
    int sent = 0;
    const int result = libusb_interrupt_transfer(m_usb_handle, get_Out_Endpoint(), buffer.data(),
                                                 m_output_report_length, &sent, unsigned(timeout));
    // A partial write counts as failure although libusb reports no error: 32 of 64 bytes sent
    // returns 0.
    if (result == 0 && sent == m_output_report_length) {
        usblog::line(LOG_DEBUG, usblog::kWriteSucceeded, m_output_report_length);
        return 1;
    }
    usblog::line(LOG_DEBUG, usblog::kWriteFailed, sent, getLibUSBErrorString(result).c_str());
    return 0;
}

int USBDevice::writeToControlTransfer(const char* data, int length)
{
    usblog::line(LOG_DEBUG, usblog::kControlPreparing, length);
    if (length > m_input_report_length)
        return 0;
    std::vector<unsigned char> buffer(size_t(m_input_report_length), 0);
    copyReport(buffer, data, length);
    if (!handleReady(usblog::kControlNullHandle, usblog::kWriteNoDevice))
        return 0;
    // 0x21 with 0x09 is the HID SET_REPORT request to an interface, here interface 0.
    const int result = libusb_control_transfer(m_usb_handle, 0x21, 0x09, kOutputReportId0, 0, buffer.data(),
                                               uint16_t(m_input_report_length), kControlWriteTimeoutMs);
    // Unlike the interrupt call, a control transfer returns the byte count itself, or a negative
    // error code.
    if (result > 0) {
        usblog::line(LOG_DEBUG, usblog::kControlSucceeded, result);
        return 1;
    }
    usblog::line(LOG_DEBUG, usblog::kControlFailed);
    return 0;
}

// HID GET_REPORT; returns libusb's result unchanged, a byte count or a negative code, and logs
// nothing.
int USBDevice::get_HIDReport(char* data, int length, long timeout)
{
    return libusb_control_transfer(m_usb_handle, 0xA1, 0x01, kFeatureReportId2, 0,
                                   reinterpret_cast<unsigned char*>(data), uint16_t(length), unsigned(timeout));
}

int USBDevice::set_HIDReport(const char* data, int length, long timeout)
{
    // Copied because libusb takes a non-const pointer even for outgoing data.
    std::vector<unsigned char> buffer(data, data + length);
    return libusb_control_transfer(m_usb_handle, 0x21, 0x09, kFeatureReportId2, 0, buffer.data(), uint16_t(length),
                                   unsigned(timeout));
}
