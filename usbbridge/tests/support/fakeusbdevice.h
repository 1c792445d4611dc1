#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

using Bytes = std::vector<uint8_t>;

// What an emulated USB HID device looks like from the bus.
struct FakeUsbDeviceSpec
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t deviceClass = 0;
    uint8_t deviceSubclass = 0;
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    std::string interfaceName;  // the string of interface 0 (firmware version)
    Bytes reportDescriptor;
    uint16_t inPacketSize = 64;  // 0: interface 0 has no endpoint
    bool kernelDriverBound = true;

    // Feature reports (report id 2): the reply to GET_REPORT after the given
    // SET_REPORT command (its bytes 1 and 2).
    std::map<std::pair<uint8_t, uint8_t>, Bytes> featureReplies;
};

// One emulated device behind a umockdev usbdevfs node. It answers the
// standard, HID and DFU control requests, queues interrupt IN reports that
// the test pushes, records what the host sends, and can be unplugged.
// umockdev calls it on its own thread.
class FakeUsbDevice
{
public:
    FakeUsbDevice(UMockdevTestbed* testbed, const std::string& deviceNode, const FakeUsbDeviceSpec& spec);
    ~FakeUsbDevice();
    FakeUsbDevice(const FakeUsbDevice&) = delete;
    FakeUsbDevice& operator=(const FakeUsbDevice&) = delete;

    static Bytes descriptors(const FakeUsbDeviceSpec& spec);

    void pushReport(const Bytes& report);
    // From now on every interrupt IN transfer stalls.
    void stallInterruptIn();
    // Pending and later transfers fail as on a device that is gone.
    void unplug();
    // Control requests (bRequest values of a class request) that stall.
    void stallClassRequest(uint8_t request);
    // DFU_GETSTATUS answers with only this many bytes (-1: all six).
    void shortenDfuStatus(int length);
    // The device takes only this many bytes of an output report over the
    // control pipe (-1: all).
    void acceptControlBytes(int count);
    // The device takes only this many bytes of an interrupt OUT transfer
    // (-1: all).
    void acceptInterruptOutBytes(int count);

    struct OutTransfer
    {
        uint8_t endpoint;
        Bytes data;
    };
    struct ControlRequest
    {
        uint8_t requestType;
        uint8_t request;
        uint16_t value;
        uint16_t index;
        uint16_t length;
        Bytes data;  // what the host sent
    };
    std::vector<OutTransfer> outTransfers() const;
    std::vector<ControlRequest> controlRequests() const;
    // Downloaded DFU blocks, in order: block number and bytes.
    std::vector<std::pair<uint16_t, Bytes>> dfuBlocks() const;
    bool interfaceClaimed() const;
    bool kernelDriverBound() const;
    int pendingInTransfers() const;

private:
    struct Urb;
    static int onIoctlThunk(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self);
    bool onIoctl(UMockdevIoctlClient* client);
    int handleControl(const ControlRequest& request, uint8_t* data);
    int standardControl(const ControlRequest& request, uint8_t* data);
    int dfuControl(const ControlRequest& request, uint8_t* data);
    int stringDescriptor(uint8_t index, uint8_t* data) const;
    void complete(Urb* urb, int status, int actual);
    void fillIn(Urb* urb, const Bytes& report);
    // Completes every pending interrupt IN transfer with `status`.
    void failPendingIn(int status);

    mutable std::mutex m_mutex;
    FakeUsbDeviceSpec m_spec;
    Bytes m_descriptors;
    std::deque<Urb*> m_pendingIn;
    std::deque<Urb*> m_done;
    std::deque<Bytes> m_reports;
    bool m_driverBound;
    bool m_claimed = false;
    bool m_unplugged = false;
    bool m_stallIn = false;
    std::set<uint8_t> m_stalledClassRequests;
    int m_acceptControlBytes = -1;
    int m_acceptInterruptOutBytes = -1;
    int m_dfuStatusLength = -1;
    std::pair<uint8_t, uint8_t> m_lastFeatureCommand{0, 0};
    std::vector<OutTransfer> m_outTransfers;
    std::vector<ControlRequest> m_controlRequests;
    std::vector<std::pair<uint16_t, Bytes>> m_dfuBlocks;
    uint8_t m_dfuState = 2;  // dfuIDLE
};
