/*
 * Runs a private Xvfb and changes its screen size through xrandr. Xvfb chooses the display and
 * writes its number to a pipe; the constructor waits for that line, so a display name exists only
 * after the server has reported it. A server that fails to start is not thrown as an error but
 * leaves m_pid at -1, which callers must check with running().
 */
#include "xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The null-terminated argument vector of `arguments`, which must outlive it.
std::vector<char*> argumentVector(std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (std::string& word : arguments)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Waits for the program to end and returns its exit status, or -1 when it could not be started or
// was ended by a signal.
int runQuietly(std::vector<std::string> arguments)
{
    std::vector<char*> argv = argumentVector(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

XServer::XServer(int width, int height)
{
    int displayNumber[2];
    if (pipe2(displayNumber, O_CLOEXEC) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(displayNumber[1]);
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv = argumentVector(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end must survive exec: dup it onto itself clears FD_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, displayNumber[1], displayNumber[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, an Xvfb that dies early gives end of file at once
    // instead of a 30 second wait.
    close(displayNumber[1]);
    if (spawned != 0) {
        m_pid = -1;
        close(displayNumber[0]);
        return;
    }
    std::string number;
    pollfd p{displayNumber[0], POLLIN, 0};
    char c;
    // Reads up to the newline: "99\n" makes the display ":99". The 30 seconds apply to each byte
    // waited for, and a time-out before the first one leaves `number` empty, which stops the
    // server.
    while (poll(&p, 1, 30000) > 0 && read(displayNumber[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(displayNumber[0]);
    if (number.empty()) {
        stop();
        return;
    }
    m_display = ":" + number;
}

XServer::~XServer()
{
    stop();
}

bool XServer::resize(int width, int height)
{
    // The first switch-off gives xrandr room to change the framebuffer; it
    // reports an error but works.
    if (!m_outputSwitchedOff) {
        runQuietly({"xrandr", "-display", m_display, "--output", "screen", "--off"});
        m_outputSwitchedOff = true;
    }
    // Width 800 and height 600 become "--fb 800x600". Only this second call decides the result.
    return runQuietly({"xrandr", "-display", m_display, "--fb", std::to_string(width) + "x" + std::to_string(height)}) == 0;
}

void XServer::stop()
{
    // The check matters because kill() takes 0 and -1 as whole groups of processes. Setting m_pid
    // to -1 below makes a second stop() do nothing.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}
