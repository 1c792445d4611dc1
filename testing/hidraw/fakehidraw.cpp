/*
 * Defines the C library's file calls anew and serves those on /dev/hidraw0 to /dev/hidraw255 from
 * socket pairs, passing the rest to the real functions. Opening a plugged node returns one end to
 * the caller and gives the other to a new thread that runs the node's serve function. One mutex
 * guards the tables that map descriptors of both ends to nodes. Device threads need that mutex to
 * finish, so it is released while they are joined.
 */
#include "fakehidraw.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kNodes = 256;
constexpr int kMaxFd = 4096;

struct Node
{
    bool present = false;
    // Counts successful opens and does not go down on close, since openLimit is compared with this
    // total.
    int opens = 0;
    int openLimit = -1;  // opens that may succeed, -1: any number
    hidraw_devinfo info{};
    std::string name;
    fakehidraw::ServeFunction serve;
};

// Lives in a std::list because its thread holds a pointer to it: list entries keep their address
// when others come and go or when they are spliced.
struct DeviceThread
{
    int node = -1;
    std::thread thread;
    bool done = false;
};

// The tables are indexed by descriptor. Storing node + 1 lets a zeroed table mean "no entry": node
// 0 is stored as 1.
struct State
{
    std::mutex lock;
    Node nodes[kNodes];
    int hostNode[kMaxFd];    // host fd -> node + 1, 0 when not ours
    bool hostGone[kMaxFd];   // host fd whose node was unplugged
    int deviceNode[kMaxFd];  // device fd -> node + 1
    std::list<DeviceThread> threads;
};

State& state()
{
    static State* shared = new State{};  // outlives every device thread
    return *shared;
}

template <typename Function>
Function realFunction(const char* name)
{
    // RTLD_NEXT finds the definition after this one in the search order; a plain lookup could find
    // the replacement and recurse.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The C library's close, looked up once.
int realClose(int fd)
{
    static const auto libraryClose = realFunction<int (*)(int)>("close");
    return libraryClose(fd);
}

int nodeOfPath(const char* path)
{
    int number;
    char rest;
    // The %c catches trailing text: "/dev/hidraw3" converts one item and gives 3, while
    // "/dev/hidraw3x" converts two and gives -1.
    if (!path || std::sscanf(path, "/dev/hidraw%d%c", &number, &rest) != 1 || number < 0 || number >= kNodes)
        return -1;
    return number;
}

int hostNodeOf(int fd)
{
    if (fd < 0 || fd >= kMaxFd)
        return -1;
    std::lock_guard<std::mutex> guard(state().lock);
    return state().hostNode[fd] - 1;
}

// Joins the device threads that `chosen` picks; called with the lock held.
template <typename Choice>
void joinDeviceThreads(std::unique_lock<std::mutex>& held, Choice chosen)
{
    // Moving the entries to a private list under the lock keeps a second caller from joining the
    // same threads. The state can change while the lock is released, so callers must not rely on
    // what they read before this call.
    std::list<DeviceThread> picked;
    for (auto it = state().threads.begin(); it != state().threads.end();) {
        auto next = std::next(it);
        if (chosen(*it))
            picked.splice(picked.end(), state().threads, it);
        it = next;
    }
    held.unlock();
    for (DeviceThread& device : picked)
        device.thread.join();
    held.lock();
}

void runDevice(int deviceFd, fakehidraw::ServeFunction serve, DeviceThread* self)
{
    if (serve) {
        serve(deviceFd);
    } else {
        // Without a serve function the device stays silent: commands are read and dropped until
        // the host closes or the node is unplugged.
        unsigned char swallowed[64];
        while (::recv(deviceFd, swallowed, sizeof swallowed, 0) > 0) {
        }
    }
    // The entry is cleared and the descriptor closed under one lock, so unplug() and sendToHosts()
    // cannot hit a reused number.
    std::lock_guard<std::mutex> guard(state().lock);
    state().deviceNode[deviceFd] = 0;
    // This file's close() would take the lock again and deadlock.
    realClose(deviceFd);
    self->done = true;
}

int openNode(int number, int flags)
{
    State& s = state();
    std::unique_lock<std::mutex> guard(s.lock);
    // Finished threads are collected at each open, before the node is looked at, because the lock
    // is released meanwhile.
    joinDeviceThreads(guard, [](const DeviceThread& device) { return device.done; });
    Node& node = s.nodes[number];
    if (!node.present) {
        errno = ENOENT;
        return -1;
    }
    if (node.openLimit >= 0 && node.opens >= node.openLimit) {
        errno = EACCES;
        return -1;
    }
    int pair[2];
    // The type applies to both ends, so the device end is set back to blocking below: its serve
    // function waits in recv() even when the host opened with O_NONBLOCK.
    const int type =
        SOCK_SEQPACKET | ((flags & O_NONBLOCK) ? SOCK_NONBLOCK : 0) | ((flags & O_CLOEXEC) ? SOCK_CLOEXEC : 0);
    if (::socketpair(AF_UNIX, type, 0, pair) < 0)
        return -1;
    // The tables have no room for such descriptors, so the open fails as if the process had run
    // out of them.
    if (pair[0] >= kMaxFd || pair[1] >= kMaxFd) {
        realClose(pair[0]);
        realClose(pair[1]);
        errno = EMFILE;
        return -1;
    }
    ::fcntl(pair[1], F_SETFL, ::fcntl(pair[1], F_GETFL) & ~O_NONBLOCK);
    s.hostNode[pair[0]] = number + 1;
    s.hostGone[pair[0]] = false;
    s.deviceNode[pair[1]] = number + 1;
    ++node.opens;
    // The lock is held until the thread member is assigned. The new thread needs it to set done,
    // so nobody can find a finished entry without a thread to join.
    s.threads.emplace_back();
    DeviceThread* self = &s.threads.back();
    self->node = number;
    self->thread = std::thread(runDevice, pair[1], node.serve, self);
    return pair[0];
}

bool unpluggedHost(int fd)
{
    if (fd < 0 || fd >= kMaxFd)
        return false;
    std::lock_guard<std::mutex> guard(state().lock);
    return state().hostNode[fd] != 0 && state().hostGone[fd];
}

// Opens an emulated node, or hands any other path to the real call.
template <typename Real>
int openPath(const char* path, int flags, Real real)
{
    const int number = nodeOfPath(path);
    return number >= 0 ? openNode(number, flags) : real();
}

}  // namespace

namespace fakehidraw {

void plug(int number, uint16_t vendorId, uint16_t productId, const std::string& name, ServeFunction serve)
{
    std::lock_guard<std::mutex> guard(state().lock);
    Node& node = state().nodes[number];
    // The count and the limit belong to the node number and outlast replugging; only reset()
    // clears them.
    const int opens = node.opens;
    const int openLimit = node.openLimit;
    node = Node{};
    node.present = true;
    node.opens = opens;
    node.openLimit = openLimit;
    node.info.bustype = 3;
    // hidraw_devinfo has signed 16-bit ids; an id above 0x7FFF turns negative but keeps its bits.
    node.info.vendor = static_cast<int16_t>(vendorId);
    node.info.product = static_cast<int16_t>(productId);
    node.name = name;
    node.serve = std::move(serve);
}

void unplug(int number)
{
    State& s = state();
    std::unique_lock<std::mutex> guard(s.lock);
    // Cleared first, so that an open arriving while the lock is released for the join fails
    // instead of starting another thread.
    s.nodes[number].present = false;
    for (int fd = 0; fd < kMaxFd; ++fd) {
        // Marked under the same lock as the shutdown, so a host read that wakes with 0 finds the
        // mark and gives EIO.
        if (s.hostNode[fd] == number + 1)
            s.hostGone[fd] = true;
        if (s.deviceNode[fd] == number + 1)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Its device threads end now; none may outlive the device they play.
    joinDeviceThreads(guard, [number](const DeviceThread& device) { return device.node == number; });
}

void sendToHosts(int number, const void* report, size_t length)
{
    // The lock keeps the device ends open during the sends. They are blocking sockets, so without
    // MSG_DONTWAIT one full queue would stall every call that needs the lock.
    std::lock_guard<std::mutex> guard(state().lock);
    for (int fd = 0; fd < kMaxFd; ++fd) {
        if (state().deviceNode[fd] == number + 1)
            ::send(fd, report, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

void limitOpens(int number, int opens)
{
    std::lock_guard<std::mutex> guard(state().lock);
    // Stored as a total: after 3 opens, a limit of 2 more is kept as 5, and openNode() refuses
    // once the count reaches 5.
    state().nodes[number].openLimit = state().nodes[number].opens + opens;
}

int openCount(int number)
{
    std::lock_guard<std::mutex> guard(state().lock);
    return state().nodes[number].opens;
}

// Descriptors of an unplugged node still count until the host closes them.
int openDescriptors()
{
    std::lock_guard<std::mutex> guard(state().lock);
    int open = 0;
    for (int fd = 0; fd < kMaxFd; ++fd)
        open += state().hostNode[fd] != 0;
    return open;
}

void reset()
{
    // unplug() takes the lock itself, so the loop runs without it.
    for (int number = 0; number < kNodes; ++number)
        unplug(number);
    std::lock_guard<std::mutex> guard(state().lock);
    for (Node& node : state().nodes)
        node = Node{};
}

}  // namespace fakehidraw

extern "C" {

// open() and its kin take a mode after the flags only when they create a file.
#define MODE_AFTER(flags)                                                                                              \
    mode_t mode = 0;                                                                                                   \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                             \
        va_list arguments;                                                                                             \
        va_start(arguments, flags);                                                                                    \
        mode = static_cast<mode_t>(va_arg(arguments, int));                                                            \
        va_end(arguments);                                                                                             \
    }

int open(const char* path, int flags, ...)
{
    MODE_AFTER(flags);
    static const auto realOpen = realFunction<int (*)(const char*, int, ...)>("open");
    return openPath(path, flags, [&] { return realOpen(path, flags, mode); });
}

int open64(const char* path, int flags, ...)
{
    MODE_AFTER(flags);
    static const auto realOpen64 = realFunction<int (*)(const char*, int, ...)>("open64");
    return openPath(path, flags, [&] { return realOpen64(path, flags, mode); });
}

int openat(int directory, const char* path, int flags, ...)
{
    MODE_AFTER(flags);
    static const auto realOpenat = realFunction<int (*)(int, const char*, int, ...)>("openat");
    // The directory plays no part for an emulated node, whose path is absolute.
    return openPath(path, flags, [&] { return realOpenat(directory, path, flags, mode); });
}

// glibc's fortified headers can turn an open without a mode into this call, which would otherwise
// go past the emulation.
int __open_2(const char* path, int flags)
{
    return open(path, flags);
}

int __open64_2(const char* path, int flags)
{
    return open64(path, flags);
}

int close(int fd)
{
    if (fd >= 0 && fd < kMaxFd) {
        std::lock_guard<std::mutex> guard(state().lock);
        // Cleared before the real close: afterwards another thread may get the same number from
        // openNode(), and its new entry would be wiped.
        state().hostNode[fd] = 0;
        state().hostGone[fd] = false;
    }
    return realClose(fd);
}

// hidraw gives EIO once the device is gone, never an end of file.
ssize_t read(int fd, void* buffer, size_t length)
{
    static const auto realRead = realFunction<ssize_t (*)(int, void*, size_t)>("read");
    const ssize_t result = realRead(fd, buffer, length);
    // Other results pass unchanged, so reports still queued at the unplug can be read first.
    if (result == 0 && unpluggedHost(fd)) {
        errno = EIO;
        return -1;
    }
    return result;
}

ssize_t write(int fd, const void* bytes, size_t length)
{
    static const auto realWrite = realFunction<ssize_t (*)(int, const void*, size_t)>("write");
    if (hostNodeOf(fd) < 0)
        return realWrite(fd, bytes, length);
    if (unpluggedHost(fd)) {
        errno = EIO;
        return -1;
    }
    // send() instead of write(), because a write to a socket that was shut down would raise
    // SIGPIPE. An unplug just after the check above shows up as EPIPE.
    const ssize_t result = ::send(fd, bytes, length, MSG_NOSIGNAL);
    if (result < 0 && errno == EPIPE)
        errno = EIO;
    return result;
}

int ioctl(int fd, unsigned long request, ...)
{
    static const auto realIoctl = realFunction<int (*)(int, unsigned long, ...)>("ioctl");
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    // Looked up before the guard below, since hostNodeOf() takes the same lock.
    const int number = hostNodeOf(fd);
    if (number < 0)
        return realIoctl(fd, request, argument);
    std::lock_guard<std::mutex> guard(state().lock);
    const Node& node = state().nodes[number];
    if (state().hostGone[fd]) {
        errno = EIO;
        return -1;
    }
    if (request == HIDIOCGRAWINFO) {
        std::memcpy(argument, &node.info, sizeof node.info);
        return 0;
    }
    // The caller's buffer size is part of the request number, so the request is matched by its
    // other fields.
    if (_IOC_TYPE(request) == 'H' && _IOC_NR(request) == 0x04 && _IOC_DIR(request) == _IOC_READ) {
        // HIDIOCGRAWNAME(size): the name, cut to the buffer, as the kernel does.
        const size_t size = std::min(node.name.size() + 1, static_cast<size_t>(_IOC_SIZE(request)));
        std::memcpy(argument, node.name.c_str(), size);
        // "Frame 1" needs 8 bytes; a 4-byte buffer gets "Fra" and the zero, and the result is 4.
        static_cast<char*>(argument)[size - 1] = '\0';
        return static_cast<int>(size);
    }
    errno = EINVAL;
    return -1;
}

}  // extern "C"
