#pragma once

// The kit's device manager: the list of attached frames, the check thread that
// notices frames coming and going, one reader thread per frame, the callbacks
// and the command path.

#include "TessaroInterface.h"
#include "report.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Wakeup;

class TessaroManage
{
public:
    // At most this many frames are listed.
    static constexpr int kMaxDevices = 64;

    TessaroManage();
    ~TessaroManage();
    TessaroManage(const TessaroManage&) = delete;
    TessaroManage& operator=(const TessaroManage&) = delete;

    // The first registration scans once on the caller's thread and starts the
    // check thread; every registration stores the callbacks and user data.
    void RegisterInterface(TsrMultitouchCallback multitouchCb, TsrDeviceCallback deviceCb, void* userData);
    void RegisterInterface(TsrRawDataCallback rawDataCb, TsrDeviceCallback deviceCb, void* userData);
    void RegisterMultitouchCb(TsrMultitouchCallback multitouchCb);
    void RegisterRawDataCb(TsrRawDataCallback rawDataCb);
    // Stops every thread and empties the list; the callbacks stay stored.
    void UnRegisterInterface();

    int GetDeviceCount();
    int GetDevInfoList(_TsrDeviceInfo* list, int max);

    // Writes a command to the listed frame equal to `device` and, with a reply
    // buffer, waits for its next command reply and copies `replyLength` bytes.
    bool SendData(const _TsrDeviceInfo* device, const unsigned char* command, int commandLength, unsigned char* reply,
                  int replyLength);
    // Sets the width-data flag of the kit's own record of the frame.
    void SetPtWidthDataMode(const _TsrDeviceInfo* device, bool on);

private:
    struct DeviceNode;
    using NodePtr = std::shared_ptr<DeviceNode>;

    void StartChecking();
    void StopChecking();  // with registrationLock held
    void FindDevice();
    void FuncCheckDev(const Wakeup& stop);
    void CheckDev(_TsrDeviceInfo* entries, int count);
    bool AddDevice(_TsrDeviceInfo* entry);
    void RemoveDevice(const NodePtr& node);
    void RemoveAllDevice();
    void StartReadThread(DeviceNode& node);
    void StopReadThread(DeviceNode& node);
    void FuncReadData(DeviceNode& node);
    bool ReadOneReport(DeviceNode& node, unsigned char (&buffer)[kReportSize]);
    void HandleData(DeviceNode& node, const Report& report, int length);
    void HandleCmdData(DeviceNode& node, const Report& report);
    NodePtr FindNode(const _TsrDeviceInfo& device);
    void ReportDevice(_TsrDeviceInfo* device, bool attached);

    // Guards the list; never held during a callback, a thread stop or a wait.
    std::mutex listLock;
    std::vector<NodePtr> devices;

    // Serialises registration and its undoing.
    std::mutex registrationLock;
    bool bRegistered = false;
    std::unique_ptr<Wakeup> checkStop;
    std::thread checkThread;

    // The callbacks with the user data they were registered with: replaced
    // and copied as a whole, so that no call pairs a callback with another
    // registration's user data.
    struct Callbacks
    {
        TsrRawDataCallback rawData = nullptr;
        TsrMultitouchCallback multitouch = nullptr;
        TsrDeviceCallback device = nullptr;
        void* userData = nullptr;
    };
    Callbacks CurrentCallbacks();
    // Starts checking, then stores one touch callback with the device
    // callback and user data.
    template <typename TouchCallback>
    void Register(TouchCallback Callbacks::*touchSlot, TouchCallback touchCb, TsrDeviceCallback deviceCb,
                  void* userData);

    // Guards `callbacks`; never held during a callback.
    std::mutex callbackLock;
    Callbacks callbacks;
};
