/*
 * Hands one report at a time between threads, with `full` deciding whether put or take may
 * proceed.
 */
#include "replyslot.h"

void ReplySlot::clear()
{
    std::lock_guard<std::mutex> guard(lock);
    full = false;
    changed.notify_all();
}

bool ReplySlot::put(const Report& report, Duration timeout)
{
    std::unique_lock<std::mutex> guard(lock);
    if (!changed.wait_for(guard, timeout, [this] { return !full; }))
        return false;
    data = report;
    full = true;
    // Both sides wait on one condition variable, so all are woken and recheck `full`.
    changed.notify_all();
    return true;
}

bool ReplySlot::take(Report& reply, Duration timeout)
{
    std::unique_lock<std::mutex> guard(lock);
    if (!changed.wait_for(guard, timeout, [this] { return full; }))
        return false;
    reply = data;
    full = false;
    changed.notify_all();
    return true;
}
