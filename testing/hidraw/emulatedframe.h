#pragma once

// A touch frame on an emulated hidraw node: it answers the detail request and
// the frame commands as a real frame does (or as a test tells it to), keeps
// every report the host wrote, and sends touch reports on request.

#include "fakehidraw.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

using FrameReport = std::array<unsigned char, 64>;

// A 64-byte report with these leading bytes, the rest zero.
FrameReport frameReport(std::initializer_list<int> leading);

// An IR touch report that lifts each of the IR decoder's six contacts, at
// (1, 1). The decoder's previous states belong to the process, so a test may
// find contacts that an earlier one left down: this report, sent twice,
// brings every contact back to none, as at the start of a process.
FrameReport irLiftOfEveryContact();

class EmulatedFrame
{
public:
    // The reports the frame sends back for one command.
    using Responder = std::function<std::vector<FrameReport>(const FrameReport& command)>;

    static constexpr uint16_t kVendorId = 0x1FF7;

    EmulatedFrame(int node, uint16_t productId, uint16_t firmware, std::string name = "Emulated Touch Frame",
                  uint16_t vendorId = kVendorId);
    // Unplugs the frame: its device threads end before it goes.
    ~EmulatedFrame();
    EmulatedFrame(const EmulatedFrame&) = delete;
    EmulatedFrame& operator=(const EmulatedFrame&) = delete;

    void plug();
    void unplug();

    int node() const { return nodeNumber; }
    std::string path() const;

    // What the frame sends for the detail request (FC A3 00); nothing makes it silent.
    void setDetailAnswer(std::vector<FrameReport> reports);
    // The standard answer: the firmware code in bytes 22 and 23.
    FrameReport standardDetailReply() const;
    // Replaces the frame's answers to commands.
    void setResponder(Responder responder);
    // The answers of a cooperative frame of this family.
    std::vector<FrameReport> standardAnswers(const FrameReport& command);

    // Sends a report on every open descriptor of the node.
    void sendReport(const FrameReport& report);
    // Every report the host wrote, in order.
    std::vector<FrameReport> received() const;
    // Waits (up to 5 s) until the host wrote at least `count` reports.
    bool waitForReceived(size_t count) const;
    // Waits (up to 5 s) until the host wrote this report.
    bool waitForReceived(const FrameReport& report) const;

    // The model text the standard answers report.
    void setModel(std::string text);

    // What the standard answers report as the unique id.
    std::array<unsigned char, 16> uniqueId{};

private:
    void serve(int deviceFd);
    std::vector<FrameReport> answer(const FrameReport& command);

    const int nodeNumber;
    const uint16_t vendorId;
    const uint16_t productId;
    const uint16_t firmware;
    const std::string name;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<FrameReport> detailAnswer;
    Responder responder;
    std::vector<FrameReport> writes;
    FrameReport settingsBlock{};
    std::string model = "TF-100";
};
