#pragma once

// Receives what the process sends to syslog, on a datagram socket bound at a
// path (/dev/log in a test's own mount namespace), on a thread of its own.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SyslogCollector
{
public:
    SyslogCollector() = default;
    // Stops and joins the thread, removes the socket.
    ~SyslogCollector();
    SyslogCollector(const SyslogCollector&) = delete;
    SyslogCollector& operator=(const SyslogCollector&) = delete;

    bool start(const std::string& path);
    // "<priority>" and the message, without the time stamp and the identity.
    std::vector<std::string> lines() const;

private:
    void receive();

    std::string socketPath;
    int socketFd = -1;
    int stopFd = -1;
    std::thread receiver;
    mutable std::mutex lock;
    std::vector<std::string> received;
};
