/*
 * Plays a touch frame on a fakehidraw node. plug() registers serve(), which runs on a device
 * thread for each open: it receives a command, lets answer() record it and choose the replies, and
 * sends them back. Tests use the same object from their own threads, so one mutex guards the
 * recorded commands and the replaceable answers, and a condition variable wakes waitForReceived()
 * on each new command.
 */
#include "emulatedframe.h"

#include "testdeadline.h"

#include <sys/socket.h>

#include <algorithm>

namespace {

// Ids above 0x00FF take FE commands and reply with FD in standardAnswers(); 0x00FF itself still
// uses FC both ways.
bool isFamily2(uint16_t productId)
{
    return productId > 0x00FF;
}

bool isDetailRequest(const FrameReport& report)
{
    // Byte 2 must be 0: an FC A3 command with another value goes on to the responder or to
    // standardAnswers(), which replies with the model text.
    return report[0] == 0xFC && report[1] == 0xA3 && report[2] == 0x00;
}

}  // namespace

FrameReport frameReport(std::initializer_list<int> leading)
{
    FrameReport report{};
    // The list may hold 64 values at most, as transform writes without a bounds check.
    std::transform(leading.begin(), leading.end(), report.begin(),
                   [](int byte) { return static_cast<unsigned char>(byte); });
    return report;
}

FrameReport irLiftOfEveryContact()
{
    // Six records of status, contact id, x and y (16 bits each) from byte 1; their count at 37.
    constexpr int kContacts = 6;
    FrameReport report = frameReport({0xFB});
    for (int contact = 0; contact < kContacts; ++contact) {
        // Contact 0 starts at byte 1 and contact 5 at byte 31, ending at 36, right before the
        // count. Only the low bytes of x and y are set, since the low byte comes first.
        unsigned char* record = &report[static_cast<size_t>(6 * contact + 1)];
        record[0] = 2;
        record[1] = static_cast<unsigned char>(contact);
        record[2] = 1;
        record[4] = 1;
    }
    report[37] = kContacts;
    return report;
}

EmulatedFrame::EmulatedFrame(int node, uint16_t productId, uint16_t firmware, std::string name, uint16_t vendorId)
    : nodeNumber(node), vendorId(vendorId), productId(productId), firmware(firmware), name(std::move(name))
{
    detailAnswer = {standardDetailReply()};
    for (size_t i = 0; i < uniqueId.size(); ++i)
        uniqueId[i] = static_cast<unsigned char>(0xA0 + i);
    // Bytes 2 and up hold their own index, which makes a shifted byte visible; bytes 0 and 1 are
    // replaced in each reply.
    for (size_t i = 2; i < settingsBlock.size(); ++i)
        settingsBlock[i] = static_cast<unsigned char>(i);
    settingsBlock[5] = 0x00;
}

EmulatedFrame::~EmulatedFrame()
{
    unplug();
}

void EmulatedFrame::plug()
{
    // The callback keeps a bare pointer to this object, so the destructor must unplug before any
    // member goes.
    fakehidraw::plug(nodeNumber, vendorId, productId, name, [this](int deviceFd) { serve(deviceFd); });
}

void EmulatedFrame::unplug()
{
    fakehidraw::unplug(nodeNumber);
}

std::string EmulatedFrame::path() const
{
    return "/dev/hidraw" + std::to_string(nodeNumber);
}

void EmulatedFrame::setDetailAnswer(std::vector<FrameReport> reports)
{
    std::lock_guard<std::mutex> guard(lock);
    detailAnswer = std::move(reports);
}

FrameReport EmulatedFrame::standardDetailReply() const
{
    FrameReport reply = frameReport({0xFC, 0xA3, 0x80});
    // Low byte first: firmware 0x3320 gives 0x20 in byte 22 and 0x33 in byte 23.
    reply[22] = static_cast<unsigned char>(firmware & 0xFF);
    reply[23] = static_cast<unsigned char>(firmware >> 8);
    return reply;
}

void EmulatedFrame::setResponder(Responder replacement)
{
    std::lock_guard<std::mutex> guard(lock);
    responder = std::move(replacement);
}

void EmulatedFrame::setModel(std::string text)
{
    std::lock_guard<std::mutex> guard(lock);
    model = std::move(text);
}

// Gives an empty list, so no reply, for a command of the other family or an unknown one. It takes
// the lock itself, so the caller must not hold it.
std::vector<FrameReport> EmulatedFrame::standardAnswers(const FrameReport& command)
{
    FrameReport reply{};
    if (isFamily2(productId)) {
        if (command[0] != 0xFE)
            return {};
        switch (command[1]) {
        case 0x0C: {
            std::lock_guard<std::mutex> guard(lock);
            reply = settingsBlock;
            reply[0] = 0xFD;
            reply[1] = 0x0C;
            return {reply};
        }
        case 0x08: {
            std::lock_guard<std::mutex> guard(lock);
            // The command is kept whole, and a later 0x0C replaces its first two bytes: FE 08 11
            // 22 reads back as FD 0C 11 22.
            settingsBlock = command;
            return {frameReport({0xFD, 0x08})};
        }
        case 0x60:
            reply = frameReport({0xFD, 0x60, 0x00, 0x10, 0x00});
            std::copy(uniqueId.begin(), uniqueId.end(), reply.begin() + 5);
            return {reply};
        default:
            return {};
        }
    }
    if (command[0] != 0xFC)
        return {};
    switch (command[1]) {
    case 0x30:
        return {frameReport({0xFC, 0xFE, 0x81, 0x02, 0x00, 0x30, command[2]})};
    case 0x06:
        return {frameReport({0xFC, 0x06, command[2]})};
    case 0xA9:
        reply = frameReport({0xFC, 0xA9, 0x80, 0x10, 0x00});
        std::copy(uniqueId.begin(), uniqueId.end(), reply.begin() + 5);
        return {reply};
    case 0xA3: {
        std::lock_guard<std::mutex> guard(lock);
        reply = frameReport({0xFC, 0xA3, 0x81, static_cast<int>(model.size()), 0x00});
        // The 5-byte header leaves 59 of the 64 bytes for text. "TF-100" gives the length 6 in
        // byte 3 and its characters in bytes 5 to 10.
        std::copy(model.begin(), model.begin() + std::min<size_t>(model.size(), 59), reply.begin() + 5);
        return {reply};
    }
    default:
        return {};
    }
}

std::vector<FrameReport> EmulatedFrame::answer(const FrameReport& command)
{
    Responder current;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Recorded before an answer is chosen, so a test can also wait for commands that the frame
        // leaves unanswered.
        writes.push_back(command);
        changed.notify_all();
        if (isDetailRequest(command))
            return detailAnswer;
        // Copied so that it runs without the lock; a responder can then call standardAnswers() or
        // a setter, which lock the same mutex.
        current = responder;
    }
    return current ? current(command) : standardAnswers(command);
}

void EmulatedFrame::serve(int deviceFd)
{
    FrameReport command;
    ssize_t length;
    while ((length = ::recv(deviceFd, command.data(), command.size(), 0)) > 0) {
        // A short command must not keep bytes of the one before it, because commands are compared
        // over all 64 bytes.
        std::fill(command.begin() + length, command.end(), 0);
        for (const FrameReport& reply : answer(command))
            ::send(deviceFd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
}

void EmulatedFrame::sendReport(const FrameReport& report)
{
    fakehidraw::sendToHosts(nodeNumber, report.data(), report.size());
}

std::vector<FrameReport> EmulatedFrame::received() const
{
    std::lock_guard<std::mutex> guard(lock);
    return writes;
}

bool EmulatedFrame::waitForReceived(size_t count) const
{
    std::unique_lock<std::mutex> guard(lock);
    // The condition is tested before any waiting, so reports that came earlier count too; false
    // means the time ran out.
    return changed.wait_for(guard, testDeadline(), [&] { return writes.size() >= count; });
}

bool EmulatedFrame::waitForReceived(const FrameReport& report) const
{
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, testDeadline(),
                            [&] { return std::find(writes.begin(), writes.end(), report) != writes.end(); });
}
