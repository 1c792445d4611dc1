#pragma once

#include "outputlines.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The command that runs a block of script lines: a bash here-document, given
// to the system shell. The end word is unquoted on purpose: install scripts
// rely on the system shell expanding $VARIABLES in the block before bash runs.
std::string shellCommandFor(std::string_view blockText);

// Where a running block's standard output goes.
enum class BlockOutput
{
    Read,     // into a pipe that the installer reads
    Discard,  // to /dev/null
    Inherit,  // to the installer's own standard output
};

// One block running in `/bin/sh`, which reads the command from a private file
// on its standard input. The destructor closes the pipe and waits for the
// shell to end; the shell's exit status is never used.
class BlockProcess
{
public:
    // Null when the shell cannot be started.
    static std::unique_ptr<BlockProcess> start(const std::string& command, BlockOutput output);
    ~BlockProcess();
    BlockProcess(const BlockProcess&) = delete;
    BlockProcess& operator=(const BlockProcess&) = delete;

    // With BlockOutput::Read: appends the whole output lines that have come
    // (waiting for the first bytes when `waitForOutput`) and tells whether the
    // output has ended, in which case an unfinished last line is appended too.
    bool readOutput(std::vector<std::string>& lines, bool waitForOutput);

    // Closes the pipe, if any, and waits for the shell to end.
    void finish();

private:
    BlockProcess(pid_t shell, int pipe) : m_shell(shell), m_pipe(pipe) {}

    pid_t m_shell;
    int m_pipe;  // reading end, non-blocking; -1 when not read
    OutputLineSplitter m_splitter;
};

// Runs a block to its end (for discarded or inherited output).
void runBlockToEnd(const std::string& command, BlockOutput output);
