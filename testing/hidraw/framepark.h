#pragma once

// The emulated frames of one test: plugged on request, all unplugged and
// forgotten at the end.

#include "emulatedframe.h"

#include <memory>
#include <string>
#include <vector>

class FramePark
{
public:
    ~FramePark() { clear(); }

    // Plugs a frame named "Frame <node>".
    EmulatedFrame& add(int node, uint16_t pid, uint16_t firmware = 0x3320, uint16_t vid = EmulatedFrame::kVendorId)
    {
        EmulatedFrame& frame = prepare(node, pid, firmware, vid);
        frame.plug();
        return frame;
    }

    // The same frame unplugged: a test sets its answers before plugging it,
    // so that no scan sees the frame answer otherwise.
    EmulatedFrame& prepare(int node, uint16_t pid, uint16_t firmware = 0x3320, uint16_t vid = EmulatedFrame::kVendorId)
    {
        frames.push_back(std::make_unique<EmulatedFrame>(node, pid, firmware, "Frame " + std::to_string(node), vid));
        return *frames.back();
    }

    EmulatedFrame& operator[](size_t index) { return *frames.at(index); }

    void clear()
    {
        frames.clear();
        fakehidraw::reset();
    }

private:
    std::vector<std::unique_ptr<EmulatedFrame>> frames;
};
