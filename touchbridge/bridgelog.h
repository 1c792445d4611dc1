#pragma once

// The bridge's syslog lines. The log is not opened: the lines go out under the
// process's own identity and facility.

#include "syslogline.h"

namespace bridgelog {

constexpr char kSubscribe[] = "NativeTouchPanel:  subscribeNativeTouch()\n";
constexpr char kUnsubscribe[] = "NativeTouchPanel: unsubscribeNativeTouch()\n";
constexpr char kDeviceCount[] = "NativeTouchPanel: dev count = %x\n";
constexpr char kAttached[] = "NativeTouchPanel.HotplugCb: Device attached.\n";
constexpr char kAttachDetail[] = "device plug:path = %s, vid = %x, pid = %x\n";
constexpr char kPoint[] = "NativeTouchPanel:DrawData with dataPoint=%x, status= %x, x=%d, y=%d\n";
constexpr char kCallDrawData[] = "NativeTouchPanel: call DrawData with dataPoint=%x, status= %x, x=%d, y=%d\n";
constexpr char kAbsoluteMode[] = "NativeTouchPanel: activate absolute mode.\n";
constexpr char kTouchDisabled[] = "NativeTouchPanel: touch disabled.\n";
constexpr char kTouchDisableFailed[] = "NativeTouchPanel: touch disabled failed.\n";
constexpr char kRawDataEnabled[] = "NativeTouchPanel: raw data enabled.\n";
constexpr char kRawDataEnableFailed[] = "NativeTouchPanel: raw data enable failed.\n";
constexpr char kMouseMode[] = "NativeTouchPanel: activate mouse mode.\n";
constexpr char kRawDataDisabled[] = "NativeTouchPanel: raw data disabled.\n";
constexpr char kRawDataDisableFailed[] = "NativeTouchPanel: raw data disabled failed.\n";
constexpr char kTouchEnabled[] = "NativeTouchPanel: touch enabled.\n";
constexpr char kTouchEnableFailed[] = "NativeTouchPanel: touch enable failed.\n";

// syslog(priority, format, ...)
using nativelog::line;
// The first text when `ok`, else the second, at info level.
void outcome(bool ok, const char* success, const char* failure);

}  // namespace bridgelog
