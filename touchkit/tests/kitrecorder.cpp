/*
 * Static callbacks turn their user data back into the recorder, append a copy of what they got
 * under its lock and wake the waiting tests. The getters copy a whole list out under the same
 * lock, so a test can examine the result while callbacks go on. The waits sleep until a list has
 * grown long enough or testDeadline() has passed.
 */
#include "kitrecorder.h"
#include "testdeadline.h"

namespace {

KitRecorder& recorderOf(const void* userData)
{
    return *static_cast<KitRecorder*>(const_cast<void*>(userData));
}

}  // namespace

void KitRecorder::Multitouch(const _PointData* points, int count, const void* userData)
{
    KitRecorder& recorder = recorderOf(userData);
    std::lock_guard<std::mutex> guard(recorder.lock);
    // A call with a count of 0 still adds an entry, an empty one, so waitForTouches() counts calls
    // rather than points.
    recorder.touchList.emplace_back(points, points + count);
    recorder.changed.notify_all();
}

void KitRecorder::RawData(_TsrDeviceData* report, const void* userData)
{
    KitRecorder& recorder = recorderOf(userData);
    std::lock_guard<std::mutex> guard(recorder.lock);
    recorder.rawList.push_back(*report);
    // The callback owns the report, so it is freed here once its copy is stored.
    delete report;
    recorder.changed.notify_all();
}

int KitRecorder::Device(_TsrDeviceInfo* device, bool attached, const void* userData)
{
    KitRecorder& recorder = recorderOf(userData);
    // Called before the lock is taken, so the hook may use the recorder's own getters without
    // deadlock. Whatever it changes in the record is what gets stored.
    if (recorder.onDevice)
        recorder.onDevice(device, attached);
    std::lock_guard<std::mutex> guard(recorder.lock);
    recorder.eventList.push_back({*device, attached});
    recorder.changed.notify_all();
    return 0;
}

std::vector<std::vector<_PointData>> KitRecorder::touches() const
{
    std::lock_guard<std::mutex> guard(lock);
    return touchList;
}

std::vector<_TsrDeviceData> KitRecorder::raws() const
{
    std::lock_guard<std::mutex> guard(lock);
    return rawList;
}

std::vector<KitRecorder::DeviceEvent> KitRecorder::events() const
{
    std::lock_guard<std::mutex> guard(lock);
    return eventList;
}

void KitRecorder::clear()
{
    std::lock_guard<std::mutex> guard(lock);
    touchList.clear();
    rawList.clear();
    eventList.clear();
}

template <typename Predicate>
bool KitRecorder::waitUntil(Predicate predicate) const
{
    // The predicate runs with the lock held and therefore reads the lists directly; calling
    // touches() from it would lock the mutex twice.
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, testDeadline(), predicate);
}

bool KitRecorder::waitForTouches(size_t count) const
{
    return waitUntil([&] { return touchList.size() >= count; });
}

bool KitRecorder::waitForRaws(size_t count) const
{
    return waitUntil([&] { return rawList.size() >= count; });
}

bool KitRecorder::waitForEvents(size_t count) const
{
    return waitUntil([&] { return eventList.size() >= count; });
}
