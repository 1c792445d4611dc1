/*
 * Keeps the list of attached touch frames and moves data between them and the registered
 * callbacks. The first registration scans at once and then starts a check thread that repeats the
 * scan, adding and removing frames. Each listed frame has a reader thread that sends command
 * replies to the frame's reply slot, where SendData waits, and decoded touches and raw reports to
 * the callbacks. registrationLock covers starting and stopping, listLock the list, callbackLock
 * the callbacks; neither of the last two is held while a callback runs.
 */
#include "TessaroManage.h"

#include "TsrDevice.h"
#include "replyslot.h"
#include "reportdecoders.h"
#include "wakeup.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

constexpr int kCheckPeriodMs = 500;
// The pause after starting a reader, so that a frame answers commands sent
// from its attach callback.
constexpr std::chrono::milliseconds kReaderStartPause{100};
constexpr ReplySlot::Duration kReplyWait{100};
// How long a reply waits for its slot to be emptied before it is dropped.
constexpr ReplySlot::Duration kSlotFreeWait{101};

}  // namespace

// One listed frame. Shared: a command may still write to it while the check
// thread removes it; the node, and with it the descriptor, goes with the last user.
struct TessaroManage::DeviceNode
{
    TsrDevice device;
    ReplySlot reply;
    // Held across a command's write and its wait for the reply.
    std::mutex commandLock;
    // Ends the reader whether it is polling for a report or has already given up on the frame.
    Wakeup stop;
    // Set by the reader once the frame hung up or vanished.
    std::atomic<bool> dead{false};
    std::thread readThread;
};

TessaroManage::TessaroManage() = default;

TessaroManage::~TessaroManage()
{
    // The threads use this object and its nodes, so they are joined before any member is
    // destroyed.
    UnRegisterInterface();
}

// The member pointer picks which touch callback is replaced; the other one keeps its value, while
// the device callback and userData are shared by both kinds.
template <typename TouchCallback>
void TessaroManage::Register(TouchCallback Callbacks::*touchSlot, TouchCallback touchCb, TsrDeviceCallback deviceCb,
                             void* userData)
{
    // Runs before callbackLock is taken, because the first scan reports frames and needs that lock
    // itself. The callbacks passed here are stored afterwards, so they are not told of frames
    // found by that scan; the caller gets those from GetDevInfoList.
    StartChecking();
    std::lock_guard<std::mutex> guard(callbackLock);
    callbacks.*touchSlot = touchCb;
    callbacks.device = deviceCb;
    callbacks.userData = userData;
}

void TessaroManage::RegisterInterface(TsrMultitouchCallback multitouchCb, TsrDeviceCallback deviceCb, void* userData)
{
    Register(&Callbacks::multitouch, multitouchCb, deviceCb, userData);
}

void TessaroManage::RegisterInterface(TsrRawDataCallback rawDataCb, TsrDeviceCallback deviceCb, void* userData)
{
    Register(&Callbacks::rawData, rawDataCb, deviceCb, userData);
}

void TessaroManage::RegisterMultitouchCb(TsrMultitouchCallback multitouchCb)
{
    std::lock_guard<std::mutex> guard(callbackLock);
    callbacks.multitouch = multitouchCb;
}

void TessaroManage::RegisterRawDataCb(TsrRawDataCallback rawDataCb)
{
    std::lock_guard<std::mutex> guard(callbackLock);
    callbacks.rawData = rawDataCb;
}

// Returns a copy so that a callback runs without the lock and may itself register another one.
TessaroManage::Callbacks TessaroManage::CurrentCallbacks()
{
    std::lock_guard<std::mutex> guard(callbackLock);
    return callbacks;
}

// The check thread ends first, or it could list frames again after the removal. Not to be called
// from a callback, since callbacks run on the threads joined here.
void TessaroManage::UnRegisterInterface()
{
    std::lock_guard<std::mutex> guard(registrationLock);
    StopChecking();
    RemoveAllDevice();
}

void TessaroManage::StartChecking()
{
    std::lock_guard<std::mutex> guard(registrationLock);
    if (bRegistered)
        return;
    // This scan runs on the caller's thread so that the list is filled when registration returns.
    // Each frame added costs the 100 ms start pause: three frames take at least 300 ms.
    FindDevice();
    try {
        checkStop = std::make_unique<Wakeup>();
        if (!checkStop->isValid())
            throw std::runtime_error("no eventfd");
        checkThread = std::thread([this, stop = checkStop.get()] { FuncCheckDev(*stop); });
        // Set only once the thread exists, so StopChecking never joins a thread that failed to
        // start.
        bRegistered = true;
    } catch (const std::exception&) {
        // Out of descriptors or threads: the frames found stay listed, and a
        // later registration tries again.
        checkStop.reset();
    }
}

void TessaroManage::StopChecking()
{
    if (!bRegistered)
        return;
    bRegistered = false;
    // The check thread holds a plain pointer to this Wakeup, so it is released only after the
    // join.
    checkStop->signal();
    checkThread.join();
    checkStop.reset();
}

int TessaroManage::GetDeviceCount()
{
    std::lock_guard<std::mutex> guard(listLock);
    return static_cast<int>(devices.size());
}

int TessaroManage::GetDevInfoList(_TsrDeviceInfo* list, int max)
{
    if (!list || max < 0)
        return 0;
    std::lock_guard<std::mutex> guard(listLock);
    // A max of 0 means no limit, and the caller's array must then hold the whole list. With three
    // frames listed, 2 gives two records, while 0 and 5 both give three.
    const size_t room = max == 0 ? devices.size() : std::min(devices.size(), static_cast<size_t>(max));
    for (size_t i = 0; i < room; ++i)
        list[i] = devices[i]->device.GetDevInfo();
    return static_cast<int>(room);
}

void TessaroManage::FindDevice()
{
    std::array<_TsrDeviceInfo, kMaxDevices> entries{};
    CheckDev(entries.data(), TsrDevice::EnumTessaro(entries.data(), kMaxDevices));
}

void TessaroManage::FuncCheckDev(const Wakeup& stop)
{
    std::array<_TsrDeviceInfo, kMaxDevices> entries{};
    do {
        CheckDev(entries.data(), TsrDevice::EnumTessaro(entries.data(), kMaxDevices));
    } while (!stop.waitFor(kCheckPeriodMs));
}

// All removals of a pass come before its additions; each is reported at once.
void TessaroManage::CheckDev(_TsrDeviceInfo* entries, int count)
{
    std::array<bool, kMaxDevices> matched{};
    std::vector<NodePtr> vanished;
    {
        std::lock_guard<std::mutex> guard(listLock);
        for (const NodePtr& node : devices) {
            bool found = false;
            // A dead node matches no entry, so it is removed even if its frame is still
            // enumerated. That entry stays unmatched and is opened afresh in the same pass.
            for (int i = 0; i < count && !found && !node->dead; ++i) {
                if (node->device.CmpDevInfo(entries[i]))
                    matched[i] = found = true;
            }
            if (!found)
                vanished.push_back(node);
        }
    }
    // Works on shares gathered earlier, with listLock released: RemoveDevice takes that lock, and
    // a reader being joined may be in a callback that needs it.
    for (const NodePtr& node : vanished) {
        _TsrDeviceInfo lastRecord = node->device.GetDevInfo();
        RemoveDevice(node);
        ReportDevice(&lastRecord, false);
    }
    for (int i = 0; i < count; ++i) {
        if (!matched[i] && AddDevice(&entries[i]))
            ReportDevice(&entries[i], true);
    }
}

// A frame that cannot be opened or read is not listed; the next pass tries again.
bool TessaroManage::AddDevice(_TsrDeviceInfo* entry)
{
    NodePtr node;
    try {
        node = std::make_shared<DeviceNode>();
        if (!node->stop.isValid() || !node->device.OpenDevice(entry->path))
            return false;
        StartReadThread(*node);
        std::lock_guard<std::mutex> guard(listLock);
        devices.push_back(node);
    } catch (const std::exception&) {
        // If listing the node fails, its reader is already running and must be joined before the
        // node goes, as destroying a joinable std::thread ends the process.
        if (node)
            StopReadThread(*node);
        return false;
    }
    *entry = node->device.GetDevInfo();
    std::this_thread::sleep_for(kReaderStartPause);
    return true;
}

void TessaroManage::RemoveDevice(const NodePtr& node)
{
    {
        std::lock_guard<std::mutex> guard(listLock);
        // Taken off the list before the reader is stopped, so that no new command finds a frame
        // whose replies are no longer read.
        devices.erase(std::remove(devices.begin(), devices.end(), node), devices.end());
    }
    StopReadThread(*node);
}

// Reports no detach to the device callback, unlike a removal found by a scan.
void TessaroManage::RemoveAllDevice()
{
    std::vector<NodePtr> removed;
    {
        std::lock_guard<std::mutex> guard(listLock);
        removed.swap(devices);
    }
    for (const NodePtr& node : removed)
        StopReadThread(*node);
}

void TessaroManage::StartReadThread(DeviceNode& node)
{
    // The thread holds a reference, not a share, so StopReadThread must join it before the last
    // share is dropped.
    node.readThread = std::thread([this, &node] { FuncReadData(node); });
}

void TessaroManage::StopReadThread(DeviceNode& node)
{
    node.stop.signal();
    if (node.readThread.joinable())
        node.readThread.join();
}

void TessaroManage::FuncReadData(DeviceNode& node)
{
    unsigned char buffer[kReportSize];
    while (ReadOneReport(node, buffer)) {
    }
    // A frame that hung up gives nothing more: wait for the stop only.
    node.stop.waitFor(-1);
}

// Waits for the next report or the stop; false once stopped or the frame is gone.
bool TessaroManage::ReadOneReport(DeviceNode& node, unsigned char (&buffer)[kReportSize])
{
    pollfd waiters[2] = {{node.device.Descriptor(), POLLIN, 0}, {node.stop.fd(), POLLIN, 0}};
    if (::poll(waiters, 2, -1) < 0) {
        if (errno == EINTR)
            return true;
        node.dead = true;
        return false;
    }
    if (waiters[1].revents)
        return false;
    // Input is read even when a hang-up is flagged with it, so reports still queued are delivered
    // first. A hang-up or error without input falls through to the end and marks the node dead.
    if (waiters[0].revents & POLLIN) {
        const int length = node.device.ReadData(buffer, kReportSize);
        if (length > 0) {
            HandleData(node, reportFrom(buffer, length), length);
            return true;
        }
        // A report of no bytes is no unplug; only the node's hang-up is.
        if (length == 0 && !frameHungUp(waiters[0].revents))
            return true;
        if (length < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
    }
    node.dead = true;
    return false;
}

void TessaroManage::HandleData(DeviceNode& node, const Report& report, int length)
{
    const _TsrDeviceInfo record = node.device.GetDevInfo();
    const ReportRoute route = routeReport(record, report);
    const Callbacks current = CurrentCallbacks();
    if (route == ReportRoute::CommandReply) {
        HandleCmdData(node, report);
    } else if (route != ReportRoute::None) {
        const TouchPoints touch = decodeTouchReport(route, record, report, processStateTables());
        if (current.multitouch)
            current.multitouch(touch.points.data(), touch.count, current.userData);
    }
    // Gets every report, command replies and unrouted ones included. The record is not freed here;
    // it passes to the callback.
    if (current.rawData) {
        auto* raw = new _TsrDeviceData{};
        raw->length = static_cast<uint16_t>(clampReportLength(length));
        raw->handle = record.handle;
        std::memcpy(raw->data, report.data(), raw->length);
        current.rawData(raw, current.userData);
    }
}

void TessaroManage::HandleCmdData(DeviceNode& node, const Report& report)
{
    node.reply.put(report, kSlotFreeWait);
}

TessaroManage::NodePtr TessaroManage::FindNode(const _TsrDeviceInfo& device)
{
    std::lock_guard<std::mutex> guard(listLock);
    for (const NodePtr& node : devices) {
        if (node->device.CmpDevInfo(device))
            return node;
    }
    return nullptr;
}

// Asking for a reply from a touch or raw data callback of the same frame times out, because that
// callback occupies the thread that fills the slot.
bool TessaroManage::SendData(const _TsrDeviceInfo* device, const unsigned char* command, int commandLength,
                             unsigned char* reply, int replyLength)
{
    if (!device || !command || commandLength <= 0)
        return false;
    const NodePtr node = FindNode(*device);
    if (!node)
        return false;
    std::lock_guard<std::mutex> oneCommandAtATime(node->commandLock);
    // Drops a reply that came too late for an earlier command, say after 120 ms when its sender
    // gave up at 100, so that it is not taken for this one's answer.
    node->reply.clear();
    if (node->device.WriteData(command, commandLength) <= 0)
        return false;
    if (!reply)
        return true;
    Report answer;
    if (!node->reply.take(answer, kReplyWait))
        return false;
    // The amount copied follows replyLength, not the number of bytes the frame sent.
    std::memcpy(reply, answer.data(), static_cast<size_t>(clampReportLength(replyLength)));
    return true;
}

void TessaroManage::SetPtWidthDataMode(const _TsrDeviceInfo* device, bool on)
{
    if (!device)
        return;
    if (const NodePtr node = FindNode(*device))
        node->device.SetPtWidthDataMode(on);
}

// Runs the callback on the scanning thread: the check thread, or the registering caller during the
// first scan.
void TessaroManage::ReportDevice(_TsrDeviceInfo* device, bool attached)
{
    const Callbacks current = CurrentCallbacks();
    if (current.device)
        current.device(device, attached, current.userData);
}
