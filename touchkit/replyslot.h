#pragma once

#include "report.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// A frame's one-report mailbox: the reader thread puts a command reply in,
// the thread that sent the command takes it out.
class ReplySlot
{
public:
    using Duration = std::chrono::milliseconds;

    // Forgets a reply that nobody took, so that only a later one counts.
    void clear();
    // Waits up to `timeout` for the slot to be empty, then fills it; false
    // (report dropped) when it stayed full.
    bool put(const Report& report, Duration timeout);
    // Waits up to `timeout` for a reply and empties the slot.
    bool take(Report& reply, Duration timeout);

private:
    std::mutex lock;
    std::condition_variable changed;
    bool full = false;
    Report data{};
};
