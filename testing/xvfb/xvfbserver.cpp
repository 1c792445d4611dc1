#include "xvfbserver.h"
#include "testdeadline.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace {

// Time for the server to start on a loaded machine.
const int kStartTimeoutMs = testDeadlineMs();

// Starts `arguments` with standard error (and standard output when `quiet`)
// going nowhere; -1 when it cannot start.
pid_t spawn(std::vector<std::string> arguments, bool quiet)
{
    std::vector<char*> argv;
    for (std::string& word : arguments)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the display number the server writes once it accepts connections.
std::string readDisplayNumber(int descriptor)
{
    std::string number;
    for (;;) {
        pollfd readable{descriptor, POLLIN, 0};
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

XvfbServer::XvfbServer(int width, int height)
{
    // Only the write end is inherited: the server keeps it, the read end
    // sees the number.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("cannot make a pipe for Xvfb");
    fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset: a server resets when its last client leaves and turns away
    // whoever connects meanwhile ("cannot open display"), and a test's tools
    // come and go all the time.
    m_pid = spawn(
        {"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
        false);
    close(pipeEnds[1]);
    if (m_pid < 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    const std::string number = readDisplayNumber(pipeEnds[0]);
    close(pipeEnds[0]);
    if (number.empty()) {
        stop();
        throw std::runtime_error("Xvfb did not report a display");
    }
    m_display = ":" + number;
    // A busy machine's new server can turn away the first connections
    // ("cannot open display"): the display is handed out once one gets in.
    const bool takesConnections = waitUntilDeadline(
        [&] {
            const pid_t probe = spawn({"xrandr", "-display", m_display, "-q"}, true);
            return probe > 0 && waitFor(probe) == 0;
        },
        std::chrono::milliseconds(kStartTimeoutMs));
    if (!takesConnections) {
        stop();
        throw std::runtime_error("Xvfb took no connection on " + m_display);
    }
}

XvfbServer::~XvfbServer()
{
    stop();
}

bool XvfbServer::resize(int width, int height)
{
    auto xrandr = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"xrandr", "-display", m_display});
        const pid_t pid = spawn(arguments, true);
        return pid < 0 ? -1 : waitFor(pid);
    };
    // The first switch-off gives xrandr room to change the framebuffer; it
    // reports an error but works.
    if (!m_outputSwitchedOff) {
        xrandr({"--output", "screen", "--off"});
        m_outputSwitchedOff = true;
    }
    return xrandr({"--fb", std::to_string(width) + "x" + std::to_string(height)}) == 0;
}

bool XvfbServer::startTray()
{
    // A host that has ended (a busy machine's new server can turn away its
    // first connection) is started again.
    if (m_trayPid > 0 && waitpid(m_trayPid, nullptr, WNOHANG) == m_trayPid)
        m_trayPid = -1;
    if (m_trayPid <= 0)
        m_trayPid = spawn({"trayer", "--display=" + m_display, "--edge", "top", "--align", "right", "--widthtype",
                           "request", "--height", "24"},
                          true);
    return m_trayPid > 0;
}

void XvfbServer::stop()
{
    if (m_trayPid > 0) {
        kill(m_trayPid, SIGTERM);
        waitFor(m_trayPid);
        m_trayPid = -1;
    }
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitFor(m_pid);
    m_pid = -1;
}
