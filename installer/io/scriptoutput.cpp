/*
 * Runs a script through one reading BlockProcess and passes its lines on as they come, until
 * readOutput tells the end.
 */
#include "scriptoutput.h"

#include "blockprocess.h"

#include <cstdio>

void printOutputLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        fwrite(line.data(), 1, line.size(), stdout);
        fputc('\n', stdout);
    }
    fflush(stdout);
}

bool runScriptSilently(const std::string& script)
{
    const std::unique_ptr<BlockProcess> block = BlockProcess::start(shellCommandFor(script), BlockOutput::Read);
    if (!block) {
        perror("Setupgauge: cannot start /bin/sh");
        return false;
    }
    std::vector<std::string> lines;
    bool ended = false;
    while (!ended) {
        ended = block->readOutput(lines, true);
        printOutputLines(lines);
        // readOutput appends, so lines left in here would be printed again on the next round.
        lines.clear();
    }
    return true;
}
