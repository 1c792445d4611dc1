#pragma once

// The touch-panel bridge: starts the kit for the Java device manager, serves
// one frame at a time (the current frame: the first one listed at
// subscription, later the frame of the latest attach; any removal clears it),
// forwards its touch points and every attach and removal to Java, and switches
// it between mouse mode and absolute mode.
//
// One subscription at a time. Its state is guarded by one lock, which is never
// held during kit commands or calls into Java.

#include "TessaroInterface.h"
#include "javacalls.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

class NativeTouchPanel
{
public:
    static constexpr int kMaxCoordinate = 0x7FFF;
    using UniqueId = std::array<unsigned char, 64>;

    // Starts the kit; Java is called through `java` until the unsubscription.
    // A subscription that still exists is ended first.
    static void Subscribe(std::unique_ptr<JavaCalls> java);
    // Stops Java calls, then the kit, waiting for its threads. Always 0.
    static int Unsubscribe();

    // The current frame's values; without one "", "", no id and -1.
    static std::string ProductModel();
    static std::string URL();
    static std::optional<UniqueId> UniqueID();
    static int Vid();
    static int Pid();
    static int TouchMode();
    // 1 or 0 as the second command went, -1 (nothing sent) without a frame.
    static int ActivateAbsoluteMode();
    static int ActivateMouseMode();

    // The kit's callbacks.
    static void MultiTouchCb(const _PointData* points, int count, const void* userData);
    static int HotplugDevInfoCb(_TsrDeviceInfo* device, bool attached, const void* userData);

    NativeTouchPanel(const NativeTouchPanel&) = delete;
    NativeTouchPanel& operator=(const NativeTouchPanel&) = delete;

private:
    // What the frame says about itself: empty when it does not answer.
    struct FrameFacts
    {
        UniqueId uniqueId{};
        std::array<char, 60> model{};
    };

    explicit NativeTouchPanel(std::unique_ptr<JavaCalls> java);
    static void EndSubscription();
    static NativeTouchPanel* Current();
    template <typename Value, typename Read>
    static Value ReadCurrent(Value withoutFrame, Read read);
    struct ModeStep;
    static int SwitchMode(const char* announcement, const ModeStep& first, const ModeStep& second);

    void Start();
    FrameFacts ReadFacts(const _TsrDeviceInfo& device) const;
    // With the lock held.
    bool HasFrame() const;
    void Adopt(const _TsrDeviceInfo& device, const FrameFacts& facts, int attached);
    void Forget();

    const std::unique_ptr<JavaCalls> m_java;
    const std::shared_ptr<TessaroInterface> pIntf;

    // Guarded by the bridge's lock.
    int m_nAttached = 0;
    int m_nVid = -1;
    int m_nPid = -1;
    std::unique_ptr<_TsrDeviceInfo> m_pDevInfo;
    UniqueId m_uniqueid{};
    std::array<char, 60> charArray{};
    // Attaches and removals reported so far: the frames of the first scan are
    // adopted only when none came first.
    long m_nHotplugEvents = 0;
};
