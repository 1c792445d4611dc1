#pragma once

// Collects what the kit hands to its callbacks, for tests to wait on and check.

#include "TessaroInterface.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class KitRecorder
{
public:
    struct DeviceEvent
    {
        _TsrDeviceInfo record;
        bool attached;
    };

    // The callbacks; the user data is the recorder.
    static void Multitouch(const _PointData* points, int count, const void* userData);
    static void RawData(_TsrDeviceData* report, const void* userData);
    static int Device(_TsrDeviceInfo* device, bool attached, const void* userData);

    std::vector<std::vector<_PointData>> touches() const;
    std::vector<_TsrDeviceData> raws() const;
    std::vector<DeviceEvent> events() const;
    // Forgets everything recorded so far.
    void clear();

    // Wait up to 10 s until at least `count` of each were recorded.
    bool waitForTouches(size_t count) const;
    bool waitForRaws(size_t count) const;
    bool waitForEvents(size_t count) const;

    // Runs inside the device callback, on the kit's thread, before recording.
    std::function<void(_TsrDeviceInfo* device, bool attached)> onDevice;

private:
    template <typename Predicate>
    bool waitUntil(Predicate predicate) const;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<std::vector<_PointData>> touchList;
    std::vector<_TsrDeviceData> rawList;
    std::vector<DeviceEvent> eventList;
};
