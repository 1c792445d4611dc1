/*
 * Binds a datagram socket at a path and gathers the messages that arrive there, less their time
 * stamp and identity, in a list that callers copy. start() opens the socket and an eventfd, then
 * launches a thread that sleeps in poll on both. The destructor writes to the eventfd and joins
 * the thread before it closes either descriptor. The lock guards the list, which the thread fills
 * and lines() reads.
 */
#include "syslogcollector.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// "<14>Dec 16 23:17:51 java: text" -> "<14>text"
std::string withoutHeader(const std::string& message)
{
    const size_t priorityEnd = message.find('>');
    constexpr size_t kTimeStamp = 16;  // "Mmm dd hh:mm:ss "
    if (priorityEnd == std::string::npos || message.size() < priorityEnd + 1 + kTimeStamp)
        return message;
    // In "<14>Dec 16 23:17:51 java: text" the bracket is at 3, so the search starts at 20 and
    // finds the separator at 24; the text begins at 26.
    const size_t identityEnd = message.find(": ", priorityEnd + 1 + kTimeStamp);
    if (identityEnd == std::string::npos)
        return message;
    return message.substr(0, priorityEnd + 1) + message.substr(identityEnd + 2);
}

}  // namespace

SyslogCollector::~SyslogCollector()
{
    if (receiver.joinable()) {
        const uint64_t one = 1;
        while (::write(stopFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        receiver.join();
    }
    if (socketFd >= 0) {
        ::close(socketFd);
        ::unlink(socketPath.c_str());
    }
    if (stopFd >= 0)
        ::close(stopFd);
}

bool SyslogCollector::start(const std::string& path)
{
    sockaddr_un address{};
    // The path needs room for its closing null too, so a length equal to the array size is
    // refused.
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    socketFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    stopFd = ::eventfd(0, EFD_CLOEXEC);
    // A descriptor that did open stays in its member for the destructor to close.
    if (socketFd < 0 || stopFd < 0)
        return false;
    ::unlink(path.c_str());
    if (::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
        return false;
    socketPath = path;
    receiver = std::thread([this] { receive(); });
    return true;
}

std::vector<std::string> SyslogCollector::lines() const
{
    std::lock_guard<std::mutex> guard(lock);
    return received;
}

void SyslogCollector::receive()
{
    char buffer[4096];
    for (;;) {
        pollfd waiters[2] = {{socketFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(waiters, 2, -1) < 0)
            continue;
        // The stop is looked at first, so datagrams still queued at that moment are not read.
        if (waiters[1].revents)
            return;
        const ssize_t length = ::recv(socketFd, buffer, sizeof buffer, 0);
        if (length <= 0)
            continue;
        std::lock_guard<std::mutex> guard(lock);
        received.push_back(withoutHeader(std::string(buffer, static_cast<size_t>(length))));
    }
}
