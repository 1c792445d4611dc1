#include "blockprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace {

// Enough for every line a busy block writes between two reads, yet a block
// that writes without pause cannot keep the reader from returning.
constexpr size_t kMaxBytesPerRead = 1 << 20;
// A block's output waits in the pipe between two reads of the window: room
// for about as much as one read takes keeps a busy block from stalling.
constexpr int kPipeBytes = 1 << 20;

// The command in a private file that only this process and the shell see.
// The shell reads it from there rather than from its command line, where
// Linux caps one argument at 128 KiB and a large script would not start.
int commandFile(const std::string& command)
{
    const int file = memfd_create("setupgauge-block", MFD_CLOEXEC);
    if (file < 0)
        return -1;
    size_t written = 0;
    while (written < command.size()) {
        const ssize_t count = pwrite(file, command.data() + written, command.size() - written, off_t(written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            close(file);
            return -1;
        }
        written += size_t(count);
    }
    return file;
}

pid_t spawnShell(const std::string& command, posix_spawn_file_actions_t* actions)
{
    const int file = commandFile(command);
    if (file < 0)
        return -1;
    posix_spawn_file_actions_adddup2(actions, file, STDIN_FILENO);
    const char* arguments[] = {"sh", "-s", nullptr};
    pid_t shell = -1;
    const int error = posix_spawn(&shell, "/bin/sh", actions, nullptr, const_cast<char* const*>(arguments), environ);
    close(file);
    if (error != 0)
        errno = error;
    return error == 0 ? shell : -1;
}

}  // namespace

std::string shellCommandFor(std::string_view blockText)
{
    std::string command = "bash <<EOF\n";
    command += blockText;
    command += "\nEOF";
    return command;
}

std::unique_ptr<BlockProcess> BlockProcess::start(const std::string& command, BlockOutput output)
{
    // What we printed so far comes before anything the block prints.
    fflush(stdout);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeEnds[2] = {-1, -1};
    if (output == BlockOutput::Read) {
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return nullptr;
        }
        fcntl(pipeEnds[0], F_SETPIPE_SZ, kPipeBytes);  // the default size when refused
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    } else if (output == BlockOutput::Discard) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    const pid_t shell = spawnShell(command, &actions);
    posix_spawn_file_actions_destroy(&actions);

    if (output == BlockOutput::Read) {
        close(pipeEnds[1]);
        if (shell < 0) {
            close(pipeEnds[0]);
            return nullptr;
        }
        fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
    }
    if (shell < 0)
        return nullptr;
    return std::unique_ptr<BlockProcess>(new BlockProcess(shell, pipeEnds[0]));
}

BlockProcess::~BlockProcess()
{
    finish();
}

bool BlockProcess::readOutput(std::vector<std::string>& lines, bool waitForOutput)
{
    if (m_pipe < 0)
        return true;
    if (waitForOutput) {
        pollfd readable{m_pipe, POLLIN, 0};
        while (poll(&readable, 1, -1) < 0 && errno == EINTR) {
        }
    }
    char buffer[65536];
    size_t taken = 0;
    while (taken < kMaxBytesPerRead) {
        const ssize_t count = read(m_pipe, buffer, sizeof buffer);
        if (count > 0) {
            m_splitter.feed(std::string_view(buffer, static_cast<size_t>(count)), lines);
            taken += static_cast<size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        } else {
            // End of output (or a broken pipe, which ends it all the same).
            m_splitter.finish(lines);
            return true;
        }
    }
    return false;
}

void BlockProcess::finish()
{
    if (m_pipe >= 0) {
        close(m_pipe);
        m_pipe = -1;
    }
    if (m_shell > 0) {
        while (waitpid(m_shell, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_shell = -1;
    }
}

void runBlockToEnd(const std::string& command, BlockOutput output)
{
    if (auto block = BlockProcess::start(command, output))
        block->finish();
}
