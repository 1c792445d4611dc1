/*
 * Finds accepted frames among the hidraw nodes and holds one of them open, together with a record
 * describing it. OpenDevice opens the node, checks its ids, lets GetDevDetail fill the record from
 * ioctls and, for family 1, from a request and reply on the node itself, and stores the path last.
 * Commands and reports then travel over that same descriptor. recordLock guards the record but not
 * the descriptor, so opening and closing must not overlap with reads or writes.
 */
#include "TsrDevice.h"

#include "detailreply.h"
#include "frameids.h"
#include "report.h"

#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// How long a family-1 frame has to answer the detail request.
constexpr std::chrono::milliseconds kDetailReplyWait{2000};

int openNode(const char* path)
{
    // Without O_NONBLOCK a read waits for a report, which ReadData relies on; O_CLOEXEC keeps the
    // descriptor out of programs started by exec.
    return ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

bool readRawInfo(int fd, hidraw_devinfo& info)
{
    std::memset(&info, 0, sizeof info);
    return ::ioctl(fd, HIDIOCGRAWINFO, &info) == 0;
}

uint16_t vendorOf(const hidraw_devinfo& info)
{
    // The kernel's id fields are signed 16-bit; without the cast an id such as 0x8001 would widen
    // to a negative int and match no rule.
    return static_cast<uint16_t>(info.vendor);
}
uint16_t productOf(const hidraw_devinfo& info)
{
    return static_cast<uint16_t>(info.product);
}

void nodePath(int number, char (&path)[261])
{
    std::snprintf(path, sizeof path, "/dev/hidraw%d", number);
}

}  // namespace

bool sameFrame(const _TsrDeviceInfo& a, const _TsrDeviceInfo& b)
{
    return a.vid == b.vid && a.pid == b.pid && std::strncmp(a.path, b.path, sizeof a.path) == 0;
}

bool frameHungUp(short pollEvents)
{
    return (pollEvents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

TsrDevice::TsrDevice() : devInfo{} {}

TsrDevice::~TsrDevice()
{
    CloseDevice();
}

int TsrDevice::EnumTessaro(_TsrDeviceInfo* list, int max)
{
    if (!list || max <= 0)
        return 0;
    int count = 0;
    for (int number = 0; number < kNodeCount; ++number) {
        char path[261];
        nodePath(number, path);
        const int fd = openNode(path);
        if (fd < 0)
            continue;
        hidraw_devinfo info;
        if (readRawInfo(fd, info) && IsTessaro(vendorOf(info), productOf(info))) {
            // The list counts as full only when a further frame turns up: with max 1 and frames on
            // nodes 0 and 3, the scan stops at node 3.
            if (count == max) {
                ::close(fd);
                break;
            }
            _TsrDeviceInfo& entry = list[count++];
            entry.vid = vendorOf(info);
            entry.pid = productOf(info);
            std::memcpy(entry.path, path, sizeof path);
        }
        ::close(fd);
    }
    return count;
}

bool TsrDevice::IsTessaro(int vid, int pid)
{
    return isTessaroFrame(vid, pid);
}

bool TsrDevice::OpenDevice(const char* path)
{
    if (!path)
        return false;
    // Drops any earlier node and resets the record, so details of the previous frame cannot linger
    // in the new one.
    CloseDevice();
    fd = openNode(path);
    if (fd < 0)
        return false;
    if (!IsTessaro(fd)) {
        CloseDevice();
        return false;
    }
    GetDevDetail(fd);
    // GetDevDetail replaces the whole record and does not set the path, so the path has to be
    // written after it.
    std::lock_guard<std::mutex> guard(recordLock);
    std::snprintf(devInfo.path, sizeof devInfo.path, "%s", path);
    return true;
}

bool TsrDevice::IsOpen() const
{
    return fd >= 0;
}

void TsrDevice::CloseDevice()
{
    if (fd >= 0)
        ::close(fd);
    // Marks the frame closed, so a second call, such as the destructor's, does not close a reused
    // descriptor number.
    fd = -1;
    std::lock_guard<std::mutex> guard(recordLock);
    devInfo = _TsrDeviceInfo{};
}

bool TsrDevice::IsTessaro(int descriptor) const
{
    hidraw_devinfo info;
    return IsOpen() && readRawInfo(descriptor, info) && IsTessaro(vendorOf(info), productOf(info));
}

void TsrDevice::GetDevDetail(int descriptor)
{
    if (descriptor < 0)
        return;
    // Builds on a copy, leaving recordLock free during the ioctls and the wait for the reply; the
    // finished record is stored in one step.
    _TsrDeviceInfo record = GetDevInfo();
    record.handle = static_cast<uint16_t>(descriptor);
    hidraw_devinfo info;
    if (readRawInfo(descriptor, info)) {
        record.vid = vendorOf(info);
        record.pid = productOf(info);
        record.devType = frameFamily(record.vid, record.pid);
    }
    char name[256] = {};
    if (::ioctl(descriptor, HIDIOCGRAWNAME(sizeof name), name) >= 0) {
        name[sizeof name - 1] = '\0';
        std::memcpy(record.name, name, sizeof name);
    }
    if (record.devType == kFamily1) {
        const Report request = detailRequest();
        Report reply;
        // Without an answer the open still succeeds; in a fresh record firmware then stays 0,
        // which lies in no FirmwareRange, so commandForm yields None.
        if (::write(descriptor, request.data(), request.size()) > 0 && ReadDetailReply(descriptor, reply))
            applyDetailReply(reply, record);
    }
    std::lock_guard<std::mutex> guard(recordLock);
    devInfo = record;
}

// Waits, within the bound, for the first report that answers the detail request;
// the node stays in blocking mode for the reader that comes later.
bool TsrDevice::ReadDetailReply(int descriptor, Report& reply)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole loop, so other reports cannot prolong the wait: after one
    // arriving at 1500 ms, the next poll gets at most 500 ms.
    const Clock::time_point deadline = Clock::now() + kDetailReplyWait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd waiter{descriptor, POLLIN, 0};
        const int ready = ::poll(&waiter, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(waiter.revents & POLLIN))
            return false;
        unsigned char bytes[kReportSize];
        const ssize_t length = ::read(descriptor, bytes, sizeof bytes);
        // An empty report without a hang-up passes on to isDetailReply, which rejects it as too
        // short, and the loop waits again.
        if (length < 0 || (length == 0 && frameHungUp(waiter.revents)))
            return false;
        reply = reportFrom(bytes, static_cast<int>(length));
        if (isDetailReply(reply, static_cast<int>(length)))
            return true;
    }
}

_TsrDeviceInfo TsrDevice::GetDevInfo() const
{
    std::lock_guard<std::mutex> guard(recordLock);
    return devInfo;
}

bool TsrDevice::CmpDevInfo(const _TsrDeviceInfo& other) const
{
    std::lock_guard<std::mutex> guard(recordLock);
    return sameFrame(devInfo, other);
}

void TsrDevice::SetPtWidthDataMode(bool on)
{
    std::lock_guard<std::mutex> guard(recordLock);
    devInfo.widthData = on ? 1 : 0;
}

int TsrDevice::WriteData(const unsigned char* bytes, int length)
{
    // Tested before the arguments, so a null buffer on a closed frame gives 0, not -1.
    if (!IsOpen())
        return 0;
    if (!bytes || length <= 0)
        return -1;
    return static_cast<int>(::write(fd, bytes, static_cast<size_t>(length)));
}

int TsrDevice::ReadData(unsigned char* buffer, int size)
{
    if (!IsOpen())
        return 0;
    if (!buffer || size <= 0)
        return -1;
    return static_cast<int>(::read(fd, buffer, static_cast<size_t>(size)));
}
