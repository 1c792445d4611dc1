/*
 * Starts an Xvfb child with the write end of a pipe, on which the server reports its display
 * number, and turns that number into the ":N" name. The constructor blocks until the number has
 * arrived. stop() ends and reaps the child, both from the destructor and when the constructor
 * gives up.
 */
#include "xvfbdisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace {

// Time for the server to start on a loaded machine.
constexpr int kStartTimeoutMs = 60000;

// Reads the display number the server writes once it accepts connections.
std::string readDisplayNumber(int descriptor)
{
    std::string number;
    for (;;) {
        pollfd readable{descriptor, POLLIN, 0};
        // The timeout applies to each byte, and running into it drops digits already read.
        if (poll(&readable, 1, kStartTimeoutMs) <= 0)
            return {};
        char c;
        const ssize_t count = read(descriptor, &c, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || c == '\n')
            return number;
        number += c;
    }
}

}  // namespace

XvfbDisplay::XvfbDisplay()
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("cannot make a pipe for Xvfb");
    // Just the read end closes on exec: the child must inherit the write end, whose number it gets
    // as an argument.
    fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);

    const std::string displayFd = std::to_string(pipeEnds[1]);
    const char* arguments[] = {"Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int error =
        posix_spawnp(&m_server, "Xvfb", &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy left open, a server that dies early would give no end of file, and the read
    // would last until the timeout.
    close(pipeEnds[1]);
    if (error != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    const std::string number = readDisplayNumber(pipeEnds[0]);
    close(pipeEnds[0]);
    if (number.empty()) {
        // A constructor that throws gets no destructor call, so the child has to be ended here.
        stop();
        throw std::runtime_error("Xvfb did not report a display");
    }
    m_name = ":" + number;
}

XvfbDisplay::~XvfbDisplay()
{
    stop();
}

void XvfbDisplay::stop()
{
    if (m_server <= 0)
        return;
    kill(m_server, SIGTERM);
    while (waitpid(m_server, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_server = -1;
}
