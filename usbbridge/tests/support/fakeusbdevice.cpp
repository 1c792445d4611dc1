/*
 * Emulates a USB device at the level of usbdevfs ioctls. onIoctl takes the mutex, serves one
 * request and then answers the client. A submitted URB either waits in m_pendingIn for a report or
 * goes straight to m_done, where a later reap collects it. Control URBs pass through handleControl
 * to the standard, DFU or HID report code. The test's public calls change the same state under the
 * same mutex; the private helpers take no lock and need their caller to hold it.
 */
#include "fakeusbdevice.h"

#include <umockdev.h>

#include <sys/ioctl.h>  // before linux/usbdevice_fs.h
#include <linux/usb/ch9.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace {

// These indices tie the descriptors to stringDescriptor(), which maps them back to texts. They
// start at 1 because index 0 in a descriptor means that there is no string.
constexpr uint8_t kManufacturerIndex = 1;
constexpr uint8_t kProductIndex = 2;
constexpr uint8_t kSerialIndex = 3;
constexpr uint8_t kInterfaceIndex = 4;

uint8_t indexIfPresent(const std::string& text, uint8_t index)
{
    return text.empty() ? 0 : index;
}

// Low byte first, as USB descriptors need it: 0x0483 is appended as 0x83, 0x04.
void appendLe16(Bytes& out, uint16_t value)
{
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t(value >> 8));
}

}  // namespace

// Owns one reference to the client's URB data. The reference and the Urb itself are released when
// the URB is reaped, or by the destructor if it never is.
struct FakeUsbDevice::Urb
{
    UMockdevIoctlData* data;
    usbdevfs_urb* urb() const { return reinterpret_cast<usbdevfs_urb*>(data->data); }
};

// Returns the 18-byte device descriptor followed directly by the whole configuration.
// standardControl() cuts the result at byte 18, so the first part must keep that length.
Bytes FakeUsbDevice::descriptors(const FakeUsbDeviceSpec& spec)
{
    // Length 18, type 1 (device), USB 2.00 in little-endian order; the last byte is the packet
    // size of endpoint 0.
    Bytes device = {18, 1, 0x00, 0x02, spec.deviceClass, spec.deviceSubclass, 0, 64};
    appendLe16(device, spec.vendorId);
    appendLe16(device, spec.productId);
    appendLe16(device, 0x0100);
    device.push_back(indexIfPresent(spec.manufacturer, kManufacturerIndex));
    device.push_back(indexIfPresent(spec.product, kProductIndex));
    device.push_back(indexIfPresent(spec.serialNumber, kSerialIndex));
    device.push_back(1);

    // The interface has an interrupt IN and OUT pair or no endpoint; this count must match the
    // endpoint descriptors appended below.
    const uint8_t endpoints = spec.inPacketSize ? 2 : 0;
    Bytes body = {9, 4, 0, 0, endpoints, 3, 0, 0, indexIfPresent(spec.interfaceName, kInterfaceIndex)};
    // The HID descriptor sits between the interface and its endpoints. It announces one report
    // descriptor (type 0x22), and the length appended next completes its 9 bytes.
    Bytes hid = {9, 0x21, 0x11, 0x01, 0, 1, 0x22};
    appendLe16(hid, uint16_t(spec.reportDescriptor.size()));
    body.insert(body.end(), hid.begin(), hid.end());
    if (spec.inPacketSize) {
        // Address 0x81 is endpoint 1 IN and 0x01 below is endpoint 1 OUT; type 3 means interrupt.
        Bytes in = {7, 5, 0x81, 3};
        appendLe16(in, spec.inPacketSize);
        in.push_back(1);
        Bytes out = {7, 5, 0x01, 3};
        appendLe16(out, spec.inPacketSize);
        out.push_back(1);
        body.insert(body.end(), in.begin(), in.end());
        body.insert(body.end(), out.begin(), out.end());
    }
    Bytes config = {9, 2};
    // The total length covers this 9-byte header and all that follows: 9 + 9 + 9 + 7 + 7 = 41 with
    // endpoints, 27 without. Hosts use it to size their second read.
    appendLe16(config, uint16_t(9 + body.size()));
    config.insert(config.end(), {1, 1, 0, 0x80, 50});
    config.insert(config.end(), body.begin(), body.end());
    device.insert(device.end(), config.begin(), config.end());
    return device;
}

FakeUsbDevice::FakeUsbDevice(UMockdevTestbed* testbed, const std::string& deviceNode, const FakeUsbDeviceSpec& spec)
    : m_spec(spec), m_descriptors(descriptors(spec)), m_driverBound(spec.kernelDriverBound)
{
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    // The handler keeps a bare pointer to this object, so the object must stay at its address and
    // outlive the ioctls on the node.
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(onIoctlThunk), this);
    GError* error = nullptr;
    const bool attached = umockdev_testbed_attach_ioctl(testbed, deviceNode.c_str(), handler, &error);
    // Drops the constructor's own reference on both paths; after a successful attach the testbed
    // holds the handler.
    g_object_unref(handler);
    if (!attached) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev_testbed_attach_ioctl: " + message);
    }
}

FakeUsbDevice::~FakeUsbDevice()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto* queue : {&m_pendingIn, &m_done}) {
        for (Urb* urb : *queue) {
            g_object_unref(urb->data);
            delete urb;
        }
    }
}

// Stores the outcome in the URB and queues it for reaping. The caller must already hold it outside
// m_pendingIn or remove it before unlocking, or it would be completed twice. `status` is 0 or a
// negative errno value.
void FakeUsbDevice::complete(Urb* urb, int status, int actual)
{
    urb->urb()->status = status;
    urb->urb()->actual_length = actual;
    m_done.push_back(urb);
}

void FakeUsbDevice::fillIn(Urb* urb, const Bytes& report)
{
    // A report longer than the host's buffer is cut and its rest dropped: 64 bytes into an 8-byte
    // buffer complete with actual_length 8. An empty report completes with length 0.
    const size_t length = std::min(report.size(), size_t(urb->urb()->buffer_length));
    if (length)
        std::memcpy(urb->urb()->buffer, report.data(), length);
    complete(urb, 0, int(length));
}

void FakeUsbDevice::failPendingIn(int status)
{
    while (!m_pendingIn.empty()) {
        complete(m_pendingIn.front(), status, 0);
        m_pendingIn.pop_front();
    }
}

void FakeUsbDevice::pushReport(const Bytes& report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A report is stored only when no transfer waits, and a transfer waits only when no report is
    // stored. So m_reports and m_pendingIn are never both filled, and reports arrive in the order
    // pushed.
    if (m_pendingIn.empty()) {
        m_reports.push_back(report);
        return;
    }
    Urb* urb = m_pendingIn.front();
    m_pendingIn.pop_front();
    fillIn(urb, report);
}

void FakeUsbDevice::stallInterruptIn()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the same lock that fails the waiting transfers, so none can slip in between and
    // wait for ever.
    m_stallIn = true;
    failPendingIn(-EPIPE);
}

void FakeUsbDevice::unplug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unplugged = true;
    failPendingIn(-ENODEV);
}

void FakeUsbDevice::stallClassRequest(uint8_t request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stalledClassRequests.insert(request);
}

// The length must not exceed six, because dfuControl() copies that many bytes from a six-byte
// reply.
void FakeUsbDevice::shortenDfuStatus(int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dfuStatusLength = length;
}

void FakeUsbDevice::acceptControlBytes(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_acceptControlBytes = count;
}

void FakeUsbDevice::acceptInterruptOutBytes(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_acceptInterruptOutBytes = count;
}

std::vector<FakeUsbDevice::OutTransfer> FakeUsbDevice::outTransfers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returned as a copy, since umockdev's thread may append to the list as soon as the lock is
    // gone.
    return m_outTransfers;
}

std::vector<FakeUsbDevice::ControlRequest> FakeUsbDevice::controlRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controlRequests;
}

std::vector<std::pair<uint16_t, Bytes>> FakeUsbDevice::dfuBlocks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dfuBlocks;
}

bool FakeUsbDevice::interfaceClaimed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_claimed;
}

bool FakeUsbDevice::kernelDriverBound() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_driverBound;
}

int FakeUsbDevice::pendingInTransfers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_pendingIn.size());
}

// `data` must have room for 254 bytes. Returns the descriptor's length, or -EPIPE for an unknown
// index or an empty text, which the host sees as a stall.
int FakeUsbDevice::stringDescriptor(uint8_t index, uint8_t* data) const
{
    if (index == 0) {
        // String 0 is the list of languages; its one entry is 0x0409, US English.
        const uint8_t languages[] = {4, 3, 0x09, 0x04};
        std::memcpy(data, languages, sizeof languages);
        return sizeof languages;
    }
    const std::string* text = index == kManufacturerIndex ? &m_spec.manufacturer
                              : index == kProductIndex    ? &m_spec.product
                              : index == kSerialIndex     ? &m_spec.serialNumber
                              : index == kInterfaceIndex  ? &m_spec.interfaceName
                                                          : nullptr;
    if (!text || text->empty())
        return -EPIPE;
    // Two header bytes plus two per character: "abc" gives 8. The cap of 254 keeps the length in
    // one byte and ends on a whole character, the 126th.
    const size_t length = std::min<size_t>(2 + 2 * text->size(), 254);
    data[0] = uint8_t(length);
    data[1] = 3;
    for (size_t i = 0; 2 + 2 * i < length; ++i) {
        // Each byte becomes one UTF-16 unit, so plain ASCII text arrives unchanged but multi-byte
        // UTF-8 would not.
        data[2 + 2 * i] = uint8_t((*text)[i]);
        data[3 + 2 * i] = 0;
    }
    return int(length);
}

int FakeUsbDevice::standardControl(const ControlRequest& request, uint8_t* data)
{
    if (request.requestType == 0x80 && request.request == USB_REQ_GET_DESCRIPTOR) {
        // The buffer holds only wLength bytes.
        const int type = request.value >> 8;
        if (type == USB_DT_DEVICE || type == USB_DT_CONFIG) {
            // The descriptor index in the low byte of wValue is not looked at. A host that first
            // asks for 9 bytes gets just the configuration header, then can ask again with the
            // total length found there.
            const size_t offset = type == USB_DT_DEVICE ? 0 : 18;
            const size_t whole = type == USB_DT_DEVICE ? 18 : m_descriptors.size() - 18;
            const size_t length = std::min<size_t>(whole, request.length);
            std::memcpy(data, m_descriptors.data() + offset, length);
            return int(length);
        }
        if (type != USB_DT_STRING)
            return -EPIPE;
        // The string is built here first because the host's buffer may be shorter than the
        // descriptor.
        uint8_t text[256];
        const int length = stringDescriptor(uint8_t(request.value & 0xFF), text);
        if (length < 0)
            return length;
        const int copied = std::min<int>(length, request.length);
        std::memcpy(data, text, size_t(copied));
        return copied;
    }
    // GET_DESCRIPTOR of the HID report descriptor, addressed to interface 0.
    if (request.requestType == 0x81 && request.request == USB_REQ_GET_DESCRIPTOR && request.value == 0x2200) {
        const int length = std::min<int>(int(m_spec.reportDescriptor.size()), request.length);
        if (length)
            std::memcpy(data, m_spec.reportDescriptor.data(), size_t(length));
        return length;
    }
    // Bits 0x60 hold the request type, and 0 there means standard. Both requests are accepted
    // without keeping the chosen value.
    if ((request.requestType & 0x60) == 0
        && (request.request == USB_REQ_SET_CONFIGURATION || request.request == USB_REQ_SET_INTERFACE))
        return 0;
    return -EPIPE;
}

// Runs a small DFU state machine. A block moves Idle to DownloadSync, the next GETSTATUS moves
// that to DownloadIdle, and only then is another block taken; two DNLOADs in a row end in Error.
// Only CLRSTATUS or ABORT leads out of Error and ManifestSync.
int FakeUsbDevice::dfuControl(const ControlRequest& request, uint8_t* data)
{
    enum : uint8_t
    {
        Idle = 2,
        DownloadSync = 3,
        DownloadIdle = 5,
        ManifestSync = 6,
        Error = 10
    };
    switch (request.request) {
    case 0:  // DETACH
        return 0;
    case 1:  // DNLOAD
        if (m_dfuState != Idle && m_dfuState != DownloadIdle) {
            m_dfuState = Error;
            return -EPIPE;
        }
        // The empty block that ends a download is recorded too, and leads to ManifestSync instead
        // of DownloadSync.
        m_dfuBlocks.emplace_back(request.value, request.data);
        m_dfuState = request.length ? DownloadSync : ManifestSync;
        return request.length;
    case 3: {  // GETSTATUS
        // The move comes before the reply is built, so the host already reads state 5 in it.
        if (m_dfuState == DownloadSync)
            m_dfuState = DownloadIdle;
        // Byte 0 is the status, bytes 1 to 3 the poll timeout in milliseconds (here 1), and byte 4
        // the state.
        const uint8_t status[6] = {uint8_t(m_dfuState == Error ? 0x0E : 0), 1, 0, 0, m_dfuState, 0};
        const int length = std::min<int>(m_dfuStatusLength < 0 ? 6 : m_dfuStatusLength, request.length);
        std::memcpy(data, status, size_t(length));
        return length;
    }
    case 4:  // CLRSTATUS
    case 6:  // ABORT
        m_dfuState = Idle;
        return 0;
    case 5:  // GETSTATE
        data[0] = m_dfuState;
        return 1;
    default:
        return -EPIPE;
    }
}

// Returns the number of data bytes moved, or a negative errno value that becomes the URB's status.
int FakeUsbDevice::handleControl(const ControlRequest& request, uint8_t* data)
{
    // Recorded before it is served, so the list also holds requests that then stall.
    m_controlRequests.push_back(request);
    // Dropping the direction bit lets 0x21 (to the device) and 0xA1 (from it) both match. Anything
    // else skips the stall set below, so a standard request with the same number is unaffected.
    const bool classToInterface = (request.requestType & 0x7F) == 0x21;
    if (!classToInterface)
        return standardControl(request, data);
    if (m_stalledClassRequests.count(request.request))
        return -EPIPE;
    // A device with either id answers class requests as DFU only and never reaches the HID reports
    // below.
    const bool isDfu = m_spec.productId == 0xDF11 || m_spec.vendorId == 0x0483;
    if (isDfu)
        return dfuControl(request, data);
    if (request.requestType == 0xA1 && request.request == 0x01) {  // GET_REPORT
        // The reply depends on the feature command sent before; without a matching entry the
        // request stalls.
        const auto reply = m_spec.featureReplies.find(m_lastFeatureCommand);
        if (reply == m_spec.featureReplies.end())
            return -EPIPE;
        const int length = std::min<int>(int(reply->second.size()), request.length);
        std::memcpy(data, reply->second.data(), size_t(length));
        return length;
    }
    if (request.requestType == 0x21 && request.request == 0x09) {  // SET_REPORT
        // 0x0302 is feature report 2. Byte 0 repeats the report id, so {2, 0x10, 0x05} selects the
        // reply stored under {0x10, 0x05}.
        if (request.value == 0x0302 && request.length >= 3)
            m_lastFeatureCommand = {request.data[1], request.data[2]};
        // 0x0200 is an output report with id 0. With a limit of 3, an 8-byte report is answered as
        // 3 bytes taken.
        if (request.value == 0x0200 && m_acceptControlBytes >= 0)
            return std::min<int>(m_acceptControlBytes, request.length);
        return request.length;
    }
    return -EPIPE;
}

int FakeUsbDevice::onIoctlThunk(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    return static_cast<FakeUsbDevice*>(self)->onIoctl(client);
}

bool FakeUsbDevice::onIoctl(UMockdevIoctlClient* client)
{
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    int result = 0;
    int errorNumber = 0;
    auto fail = [&](int code) {
        result = -1;
        errorNumber = code;
    };
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool reaping = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;
    // Reaping, discarding and releasing still work after an unplug, so the host can collect its
    // failed URBs and clean up.
    if (m_unplugged && !reaping && request != USBDEVFS_DISCARDURB && request != USBDEVFS_RELEASEINTERFACE) {
        fail(ENODEV);
    } else if (request == USBDEVFS_GET_CAPABILITIES) {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(argument, 0, sizeof(guint32), &error);
        *reinterpret_cast<guint32*>(d->data) = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION
                                               | USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        g_object_unref(d);
    } else if (request == USBDEVFS_CLAIMINTERFACE || request == USBDEVFS_RELEASEINTERFACE) {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(argument, 0, sizeof(int), &error);
        const int interfaceNumber = *reinterpret_cast<int*>(d->data);
        g_object_unref(d);
        // Only interface 0 exists. A claim fails with EBUSY while the kernel driver is bound, so
        // the host must disconnect it first; a release succeeds even without a claim.
        if (interfaceNumber != 0)
            fail(EINVAL);
        else if (request == USBDEVFS_CLAIMINTERFACE && m_driverBound)
            fail(EBUSY);
        else
            m_claimed = request == USBDEVFS_CLAIMINTERFACE;
    } else if (request == USBDEVFS_GETDRIVER) {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_getdriver), &error);
        auto* driver = reinterpret_cast<usbdevfs_getdriver*>(d->data);
        // A bound kernel driver is named first, then usbfs for a claimed interface; with neither,
        // the answer is ENODATA.
        if (driver->interface == 0 && m_driverBound)
            std::strcpy(driver->driver, "usbhid");
        else if (driver->interface == 0 && m_claimed)
            std::strcpy(driver->driver, "usbfs");
        else
            fail(ENODATA);
        g_object_unref(d);
    } else if (request == USBDEVFS_IOCTL) {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_ioctl), &error);
        auto* command = reinterpret_cast<usbdevfs_ioctl*>(d->data);
        if (command->ioctl_code == int(USBDEVFS_DISCONNECT) && m_driverBound)
            m_driverBound = false;
        else if (command->ioctl_code == int(USBDEVFS_CONNECT)) {
            m_driverBound = true;
            result = 1;  // as the kernel answers
        } else
            fail(command->ioctl_code == int(USBDEVFS_DISCONNECT) ? ENODATA : ENOTTY);
        g_object_unref(d);
    } else if (request == USBDEVFS_SETINTERFACE || request == USBDEVFS_SETCONFIGURATION
               || request == USBDEVFS_CLEAR_HALT || request == USBDEVFS_RESET || request == USBDEVFS_RESETEP) {
        // accepted
    } else if (request == USBDEVFS_SUBMITURB) {
        UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_urb), &error);
        auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
        UMockdevIoctlData* buffer =
            umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer), size_t(urb->buffer_length), &error);
        // Takes over the reference to urbData, which is why only `buffer` is released at the end
        // of this branch.
        Urb* pending = new Urb{urbData};  // keeps the buffer alive as its child
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
            const auto* setup = reinterpret_cast<const usb_ctrlrequest*>(buffer->data);
            // A control buffer starts with the 8-byte setup packet. Data from the host is read
            // after it, and a reply is written to the same place.
            uint8_t* payload = buffer->data + 8;
            ControlRequest control{setup->bRequestType, setup->bRequest, setup->wValue,
                                   setup->wIndex,       setup->wLength,  {}};
            if (!(setup->bRequestType & 0x80))
                control.data.assign(payload, payload + setup->wLength);
            const int length = handleControl(control, payload);
            // A negative result becomes the URB's status, while the ioctl itself succeeds. The
            // actual length counts data only, without the setup packet.
            complete(pending, length < 0 ? length : 0, length < 0 ? 0 : length);
        } else if (urb->endpoint & 0x80) {
            // The stall is checked first, so reports still stored are not delivered once it is
            // set.
            if (m_stallIn) {
                complete(pending, -EPIPE, 0);
            } else if (!m_reports.empty()) {
                fillIn(pending, m_reports.front());
                m_reports.pop_front();
            } else {
                m_pendingIn.push_back(pending);
            }
        } else {
            // The whole buffer is recorded, even if the device then reports fewer bytes: 64 sent
            // with a limit of 10 completes with status 0 and length 10.
            m_outTransfers.push_back({urb->endpoint, Bytes(buffer->data, buffer->data + urb->buffer_length)});
            const int taken = m_acceptInterruptOutBytes >= 0 ? std::min(m_acceptInterruptOutBytes, urb->buffer_length)
                                                             : urb->buffer_length;
            complete(pending, 0, taken);
        }
        g_object_unref(buffer);
    } else if (request == USBDEVFS_DISCARDURB) {
        const gulong address = *reinterpret_cast<gulong*>(argument->data);
        // EINVAL stands unless the URB is found waiting; one that has already completed cannot be
        // cancelled.
        fail(EINVAL);
        for (auto it = m_pendingIn.begin(); it != m_pendingIn.end(); ++it) {
            if ((*it)->data->client_addr == address) {
                Urb* urb = *it;
                // Erasing ends the use of the iterator, hence the saved pointer and the break. The
                // cancelled URB still has to be reaped, with status -ENOENT.
                m_pendingIn.erase(it);
                complete(urb, -ENOENT, 0);
                result = 0;
                errorNumber = 0;
                break;
            }
        }
    } else if (reaping) {
        // With nothing finished both reap requests answer EAGAIN at once; the blocking one does
        // not wait here.
        if (m_done.empty()) {
            fail(EAGAIN);
        } else {
            Urb* urb = m_done.front();
            m_done.pop_front();
            UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(argument, 0, sizeof(gpointer), &error);
            umockdev_ioctl_data_set_ptr(pointer, 0, urb->data);  // hands the client its own URB back
            g_object_unref(pointer);
            g_object_unref(urb->data);
            delete urb;
        }
    } else {
        fail(ENOTTY);
    }
    // The state is final here, so the client is answered without holding the mutex.
    lock.unlock();
    if (error) {
        g_warning("fake USB device: %s", error->message);
        g_error_free(error);
    }
    umockdev_ioctl_client_complete(client, result, errorNumber);
    return true;
}
