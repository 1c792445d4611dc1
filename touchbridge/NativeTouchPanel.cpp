/*
 * Keeps one published panel object with a record of the current frame and answers the getters from
 * that record. The record is filled from the kit's first scan or by the hotplug callback, and the
 * touch callback passes points straight on to Java. subscriptionLock covers a whole start or stop,
 * while bridgeLock covers only short reads and writes of state. bridgeLock has to be free when
 * Java is called, because a Java handler may call the getters, which take the same non-recursive
 * mutex.
 */
#include "NativeTouchPanel.h"

#include "bridgelog.h"

#include <syslog.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace {

// Guards g_pNativeTouchPanel and the state of the object it points at.
std::mutex bridgeLock;
NativeTouchPanel* g_pNativeTouchPanel = nullptr;
// Serialises subscribing and unsubscribing; the kit's threads never take it.
std::mutex subscriptionLock;

// Length of the array handed to InitTouch; only its first record is read afterwards.
constexpr int kListedFrames = 64;

}  // namespace

// One kit command with its two log texts, so that SwitchMode can run the pair of either mode in
// the order given.
struct NativeTouchPanel::ModeStep
{
    bool (TessaroInterface::*command)(_TsrDeviceInfo*);
    const char* success;
    const char* failure;
};

NativeTouchPanel::NativeTouchPanel(std::unique_ptr<JavaCalls> java)
    : m_java(std::move(java)), pIntf(std::make_shared<TessaroInterface>())
{}

void NativeTouchPanel::Subscribe(std::unique_ptr<JavaCalls> java)
{
    bridgelog::line(LOG_DEBUG, "%s", bridgelog::kSubscribe);
    std::lock_guard<std::mutex> oneAtATime(subscriptionLock);
    // The old kit has ended before the new one starts; without a subscription this returns at
    // once.
    EndSubscription();
    auto* panel = new NativeTouchPanel(std::move(java));
    {
        // Published before the kit runs, so that its first callbacks find it.
        std::lock_guard<std::mutex> guard(bridgeLock);
        g_pNativeTouchPanel = panel;
    }
    // Runs without bridgeLock, since callbacks that arrive during the first scan take it in
    // Current().
    panel->Start();
}

int NativeTouchPanel::Unsubscribe()
{
    bridgelog::line(LOG_DEBUG, "%s", bridgelog::kUnsubscribe);
    std::lock_guard<std::mutex> oneAtATime(subscriptionLock);
    EndSubscription();
    return 0;
}

// Callbacks still running call no Java once disconnected; the kit's threads
// have ended when ExitTouch returns, so none uses the object after it goes.
void NativeTouchPanel::EndSubscription()
{
    // Declared outside the locked block, so the object is deleted at the end of the function,
    // after ExitTouch and without the lock.
    std::unique_ptr<NativeTouchPanel> panel;
    {
        std::lock_guard<std::mutex> guard(bridgeLock);
        // From here the getters report no frame and new callbacks find no panel, but a callback
        // that fetched the pointer earlier may still be using the object.
        panel.reset(std::exchange(g_pNativeTouchPanel, nullptr));
    }
    if (!panel)
        return;
    // Comes before ExitTouch, so that callbacks that ExitTouch still waits for start no further
    // Java calls.
    panel->m_java->disconnect();
    panel->pIntf->ExitTouch();
}

void NativeTouchPanel::Start()
{
    std::array<_TsrDeviceInfo, kListedFrames> listed{};
    const int count = pIntf->InitTouch(listed.data(), 0, MultiTouchCb, HotplugDevInfoCb, nullptr);
    // With nothing listed the fields keep their initial no-frame values and the panel stays
    // published, ready for a later attach.
    if (count <= 0)
        return;
    bridgelog::line(LOG_INFO, bridgelog::kDeviceCount, count);
    // Asks the device, so it is done before the lock is taken.
    const FrameFacts facts = ReadFacts(listed[0]);
    std::lock_guard<std::mutex> guard(bridgeLock);
    // A hotplug event that came during the scan is newer than the list. If the listed frame was
    // removed in between, the counter is 1 and adopting it would bring back a frame that is gone.
    if (m_nHotplugEvents == 0)
        Adopt(listed[0], facts, count);
}

NativeTouchPanel::FrameFacts NativeTouchPanel::ReadFacts(const _TsrDeviceInfo& device) const
{
    FrameFacts facts;  // the id's 16 bytes are followed by zeros
    // The kit's queries take a non-const record, so they get a copy of the caller's.
    _TsrDeviceInfo record = device;
    // A failed query may have left bytes behind; clearing them makes failure look the same as an
    // empty answer.
    if (!pIntf->GetUniqueID(&record, facts.uniqueId.data()))
        facts.uniqueId.fill(0);
    if (!pIntf->GetProductModel(&record, facts.model.data()))
        facts.model.fill(0);
    // ProductModel() reads the array as a C string, so the last byte must be zero; at most 59
    // characters remain.
    facts.model.back() = '\0';
    return facts;
}

bool NativeTouchPanel::HasFrame() const
{
    return m_nAttached > 0 && m_pDevInfo;
}

// Replaces the whole record in one locked step, so that a reader never gets the vid of one frame
// with the model of another.
void NativeTouchPanel::Adopt(const _TsrDeviceInfo& device, const FrameFacts& facts, int attached)
{
    m_pDevInfo = std::make_unique<_TsrDeviceInfo>(device);
    m_nVid = device.vid;
    m_nPid = device.pid;
    m_uniqueid = facts.uniqueId;
    charArray = facts.model;
    m_nAttached = attached;
}

void NativeTouchPanel::Forget()
{
    m_pDevInfo.reset();
    m_nVid = -1;
    m_nPid = -1;
    m_uniqueid.fill(0);
    charArray.fill(0);
    m_nAttached = 0;
}

// The pointer is used after the lock is released. Only the kit's callbacks may do that, because
// EndSubscription deletes the object after their threads have ended; other threads go through
// ReadCurrent.
NativeTouchPanel* NativeTouchPanel::Current()
{
    std::lock_guard<std::mutex> guard(bridgeLock);
    return g_pNativeTouchPanel;
}

// Runs `read` under the lock and converts its result to Value before the lock goes, so a pointer
// into the record becomes a string of its own.
template <typename Value, typename Read>
Value NativeTouchPanel::ReadCurrent(Value withoutFrame, Read read)
{
    std::lock_guard<std::mutex> guard(bridgeLock);
    const NativeTouchPanel* panel = g_pNativeTouchPanel;
    return panel && panel->HasFrame() ? Value(read(*panel)) : withoutFrame;
}

std::string NativeTouchPanel::ProductModel()
{
    return ReadCurrent(std::string(), [](const NativeTouchPanel& panel) { return panel.charArray.data(); });
}

std::string NativeTouchPanel::URL()
{
    return ReadCurrent(std::string(), [](const NativeTouchPanel& panel) {
        const char* path = panel.m_pDevInfo->path;
        // The bound covers a path that fills the array without a terminating zero.
        return std::string(path, strnlen(path, sizeof panel.m_pDevInfo->path));
    });
}

std::optional<NativeTouchPanel::UniqueId> NativeTouchPanel::UniqueID()
{
    return ReadCurrent(std::optional<UniqueId>(), [](const NativeTouchPanel& panel) { return panel.m_uniqueid; });
}

int NativeTouchPanel::Vid()
{
    return ReadCurrent(-1, [](const NativeTouchPanel& panel) { return panel.m_nVid; });
}

int NativeTouchPanel::Pid()
{
    return ReadCurrent(-1, [](const NativeTouchPanel& panel) { return panel.m_nPid; });
}

int NativeTouchPanel::TouchMode()
{
    // Tells only whether there is a frame; a mode switch does not change it.
    return ReadCurrent(-1, [](const NativeTouchPanel&) { return 0; });
}

// Both commands go to a copy of the current record; the first one's outcome is only logged.
int NativeTouchPanel::SwitchMode(const char* announcement, const ModeStep& first, const ModeStep& second)
{
    std::shared_ptr<TessaroInterface> kit;
    _TsrDeviceInfo record;
    {
        std::lock_guard<std::mutex> guard(bridgeLock);
        const NativeTouchPanel* panel = g_pNativeTouchPanel;
        if (!panel || !panel->HasFrame())
            return -1;
        // Shared ownership keeps the kit object alive if another thread unsubscribes while the
        // commands run.
        kit = panel->pIntf;
        record = *panel->m_pDevInfo;
    }
    bridgelog::line(LOG_INFO, "%s", announcement);
    // A failure here does not stop the second command, which alone decides the result.
    bridgelog::outcome(((*kit).*first.command)(&record), first.success, first.failure);
    const bool done = ((*kit).*second.command)(&record);
    bridgelog::outcome(done, second.success, second.failure);
    return done ? 1 : 0;
}

int NativeTouchPanel::ActivateAbsoluteMode()
{
    using namespace bridgelog;
    // Touch goes off before raw data comes on, so 1 means that raw data was enabled.
    return SwitchMode(kAbsoluteMode, {&TessaroInterface::DisableTouch, kTouchDisabled, kTouchDisableFailed},
                      {&TessaroInterface::EnableRawData, kRawDataEnabled, kRawDataEnableFailed});
}

int NativeTouchPanel::ActivateMouseMode()
{
    using namespace bridgelog;
    // The reverse of absolute mode: raw data off, then touch on.
    return SwitchMode(kMouseMode, {&TessaroInterface::DisableRawData, kRawDataDisabled, kRawDataDisableFailed},
                      {&TessaroInterface::EnableTouch, kTouchEnabled, kTouchEnableFailed});
}

void NativeTouchPanel::MultiTouchCb(const _PointData* points, int count, const void*)
{
    NativeTouchPanel* panel = Current();
    if (!panel || !points)
        return;
    for (int k = 0; k < count; ++k) {
        const _PointData& point = points[k];
        // The number is the position in the kit's array and is not closed up over dropped points:
        // if the second of three points has x = 0, Java gets 1 and 3.
        const int dataPoint = k + 1;
        bridgelog::line(LOG_INFO, bridgelog::kPoint, dataPoint, point.state, point.x, point.y);
        // A zero coordinate drops the point for Java, though it has been logged: (0, 50) goes no
        // further.
        if (point.y > 0 && point.x > 0)
            panel->m_java->drawData(dataPoint, point.state, point.x, point.y);
    }
}

int NativeTouchPanel::HotplugDevInfoCb(_TsrDeviceInfo* device, bool attached, const void*)
{
    NativeTouchPanel* panel = Current();
    if (!panel)
        return 0;
    // An attach without a record is handled like a removal.
    if (attached && device) {
        bridgelog::line(LOG_INFO, "%s", bridgelog::kAttached);
        bridgelog::line(LOG_INFO, bridgelog::kAttachDetail, device->path, device->vid, device->pid);
        const FrameFacts facts = panel->ReadFacts(*device);
        std::lock_guard<std::mutex> guard(bridgeLock);
        panel->Adopt(*device, facts, 1);
        ++panel->m_nHotplugEvents;
    } else {
        std::lock_guard<std::mutex> guard(bridgeLock);
        panel->Forget();
        ++panel->m_nHotplugEvents;
    }
    // Called after the state has changed and the lock is released, so the handler can read the
    // getters and sees the new state.
    panel->m_java->hotPlugEvent();
    return 0;
}
