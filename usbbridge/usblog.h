#pragma once

// The library's syslog lines. The subscription opens the log under kIdent
// with the process id and a copy to standard error; until then the lines go
// out under the process's own identity. Device, discovery and subscription
// lines carry the prefix "USBBRIDGE: ", shared-memory lines "SHAREDMEMORY: ";
// the watchers' own traces carry none.

#include "syslogline.h"

namespace usblog {

#define USBLOG_DEVICE(text) "USBBRIDGE: " text
#define USBLOG_SHARED_MEMORY(text) "SHAREDMEMORY: " text

constexpr char kIdent[] = "libUsbBridge";

// Discovery and the device lookups by id; the first %s names the call.
constexpr char kLookingFor[] = USBLOG_DEVICE("%s() Looking For : %s");
constexpr char kFoundAt[] = USBLOG_DEVICE("%s() Found : %s");
constexpr char kFoundVendor[] = USBLOG_DEVICE("Found VID: %s");
constexpr char kFoundIds[] = USBLOG_DEVICE("Found: %s");
// The same failure in two places: discovery's text has one blank before
// "Moving", open_Device()'s has two. Both go out byte for byte as written
// here, so leave the blanks as they are.
constexpr char kDiscoveryDescriptorUnreadable[] = USBLOG_DEVICE(
    "Unable to retrieve device descriptor so we cannot validate a device match. Moving on to next device.");
constexpr char kOpenDescriptorUnreadable[] = USBLOG_DEVICE(
    "Unable to retrieve device descriptor so we cannot validate a device match.  Moving on to next device.");

// Opening and closing a device.
constexpr char kNoUsbContext[] = USBLOG_DEVICE("open_Device() failed.  No USB context; subscribe first.");
constexpr char kChosenDescriptorUnreadable[] =
    USBLOG_DEVICE("Unable to retrieve device descriptor.  Device will not be opened. Error Code (%s).");
constexpr char kAlreadyOpen[] = USBLOG_DEVICE("m_usb_handle is not NULL.  Device is already open.");
constexpr char kOpenFailed[] = USBLOG_DEVICE("libusb_open failed with error code %s");
constexpr char kConfigurationUnreadable[] =
    USBLOG_DEVICE("Unable to retrieve active configuration descriptor.  Device will not be opened. Error Code (%s).");
constexpr char kNoEndpoint[] = USBLOG_DEVICE("Interface 0 has no endpoint.  Device will not be opened.");
constexpr char kDetachFailed[] = USBLOG_DEVICE("Failed to detach active Kernel Driver.");
constexpr char kClaimFailed[] = USBLOG_DEVICE("Unable to claim interface. Closing device.");
constexpr char kDfuNotOurs[] = USBLOG_DEVICE("DFU Device isn't ours.  Closing device.");
constexpr char kReportDescriptorFailed[] = USBLOG_DEVICE(" get_Device_Info() Retrieving Report descriptor Failed...");
constexpr char kClosing[] = USBLOG_DEVICE("close_Device on handle %d");
constexpr char kClearingQueue[] = USBLOG_DEVICE("close_Device: About to clear input report queue for handle %d");
constexpr char kReleasing[] = USBLOG_DEVICE("close_Device: About to release interface and close for handle %d");

// Report traffic.
constexpr char kReaderStarting[] = USBLOG_DEVICE("Read thread is starting for device: %s %s");
constexpr char kReadFailed[] = USBLOG_DEVICE("libusb_interrupt_transfer failed. Bytes written (%d). Error Code (%s)");
constexpr char kReaderStopped[] = USBLOG_DEVICE("readThreadLoop has stopped. No IN transactions will be processed.");
constexpr char kWriteNullHandle[] = USBLOG_DEVICE("write_Device failed.  m_usb_handle was NULL.");
constexpr char kWriteNoDevice[] = USBLOG_DEVICE("write_Device failed.  Device no longer exists for m_usb_handle %d");
constexpr char kWriteSucceeded[] = USBLOG_DEVICE("write_Device Succeeded.  Bytes written (%d).");
constexpr char kWriteFailed[] = USBLOG_DEVICE("write_Device failed.  Bytes written (%d). Error Code (%s).");
constexpr char kControlPreparing[] = USBLOG_DEVICE("Getting ready to perform a control transfer. Size: (%d)");
constexpr char kControlNullHandle[] = USBLOG_DEVICE("Control Transfer Failed.  m_usb_handle was NULL.");
constexpr char kControlSucceeded[] = USBLOG_DEVICE("Control Transfer Succeeded.  Bytes written (%d).");
constexpr char kControlFailed[] = USBLOG_DEVICE("Control Transfer Failed.");

// One DFU request: when the handle is null, when it has no device behind it
// (with the handle's value), on success (for some with the count) and on failure.
struct DfuTexts
{
    const char* nullHandle;
    const char* noDevice;
    const char* success;
    const char* failure;
};

// Each request's texts name it the same way.
#define USBLOG_DFU(name, success)                                                                                      \
    {                                                                                                                  \
        USBLOG_DEVICE("DFU " name " Failed. m_usb_handle was NULL."),                                                  \
            USBLOG_DEVICE("DFU " name " failed.  Device no longer exists for m_usb_handle: %d"),                       \
            USBLOG_DEVICE("DFU " name " " success), USBLOG_DEVICE("DFU " name " Failed.")                              \
    }

constexpr DfuTexts kDfuDetach = USBLOG_DFU("Detach", "Succeeded.");
constexpr DfuTexts kDfuDownload = USBLOG_DFU("Download", "Succeeded.  Bytes written (%d)");
constexpr DfuTexts kDfuGetStatus = USBLOG_DFU("GetStatus", "Succeeded.  Bytes received (%d)");
constexpr DfuTexts kDfuClearStatus = USBLOG_DFU("ClearStatus", "Succeeded.");
constexpr DfuTexts kDfuGetState = USBLOG_DFU("GetState", "Succeeded.  Bytes received (%d)");
constexpr DfuTexts kDfuAbort = USBLOG_DFU("Abort", "Succeeded.");

// The Java entry points.
constexpr char kNoDeviceForHandle[] = USBLOG_DEVICE("USBDevice* doesn't exist for nativeInstanceHandle %d");
// The DFU entry points name themselves.
constexpr char kNoDfuDeviceForHandle[] = USBLOG_DEVICE("%s.  USBDevice* doesn't exist for nativeInstanceHandle %d");
constexpr char kDfuGetStatusCalled[] = USBLOG_DEVICE("Java_tavisto_dm_connections_usb_NativeUSB_dfuGetStatus.");

// Subscription and the callbacks into Java.
constexpr char kSubscribedVm[] = USBLOG_DEVICE("Native Java subscribeUSBChangeEvents() JavaVM* = %ld");
constexpr char kSubscribedEnv[] = USBLOG_DEVICE("Native Java subscribeUSBChangeEvents() JNIEnv = %ld");
constexpr char kSubscribedClass[] = USBLOG_DEVICE("Native Java subscribeUSBChangeEvents() jclass = %ld");
constexpr char kSubscribedMethod[] = USBLOG_DEVICE("Native Java subscribeUSBChangeEvents() jmethodID = %ld");
constexpr char kUnsubscribing[] = USBLOG_DEVICE("Native Java unsubscribeUSBChangeEvents()");
constexpr char kNoUdev[] = "Can't create udev.  No hotplug support.";
constexpr char kHotPlugAttached[] = USBLOG_DEVICE("Native Java USB_Changed_Thread() Attached JNIEnv = %ld");
constexpr char kHotPlugDetached[] = USBLOG_DEVICE("Native Java USB_Changed_Thread() Detached JNIEnv = %ld");
constexpr char kResizeCalled[] = USBLOG_DEVICE("resize_cb(): called.\n");
constexpr char kResizeWidth[] = USBLOG_DEVICE("resize_cb(): screen width %ld");
constexpr char kResizeHeight[] = USBLOG_DEVICE("resize_cb(): screen height %ld");
constexpr char kResizeDetached[] = "Native Java sendJNIDisplayReconfigurationEvent() Detached JNIEnv\n";

// The hot-plug thread's trace of every event.
constexpr char kEventSeen[] = "Got Device\n";
constexpr char kEventVendor[] = "   VID: %ld\n";
constexpr char kEventNode[] = "   Node: %s\n";
constexpr char kEventSubsystem[] = "   Subsystem: %s\n";
constexpr char kEventDeviceType[] = "   Devtype: %s\n";
constexpr char kEventAction[] = "   Action: %s\n";

// The screen-size thread.
constexpr char kNoDisplay[] = "Could not open display.\n";
constexpr char kNewScreenSize[] = "New Width,Height %d,%d";

// Shared-memory segments.
constexpr char kSegmentMade[] = USBLOG_SHARED_MEMORY("Constructor Pushing Shared Memory Instance (%ld)");
constexpr char kSegmentGot[] =
    USBLOG_SHARED_MEMORY("shmget was successful for key (%d).  Shared Memory ID Created (%d)");
constexpr char kSegmentAttached[] = USBLOG_SHARED_MEMORY("shmat was successful Shared Memory Address (%ld)");
constexpr char kSegmentConnected[] =
    USBLOG_SHARED_MEMORY("Successfully attached and created a new Shared Memory Instance (%ld)");
constexpr char kBufferAsked[] =
    USBLOG_SHARED_MEMORY("retrieveSharedMemoryDirectByteBuffer() called for Shared Memory Instance (%ld)");
constexpr char kReleaseAsked[] = USBLOG_SHARED_MEMORY("releaseSharedMemory() called for Shared Memory Instance (%ld)");
constexpr char kSegmentFound[] = USBLOG_SHARED_MEMORY("Shared Memory Instance (%ld) found.");
constexpr char kSegmentDetachResult[] = USBLOG_SHARED_MEMORY("shmdt returned (%d)");
constexpr char kSegmentDetached[] = USBLOG_SHARED_MEMORY("Successfully detached Shared Memory Address (%ld)");
constexpr char kSegmentDeleting[] = USBLOG_SHARED_MEMORY("Deleting Shared Memory Instance (%ld)");

#undef USBLOG_DFU
#undef USBLOG_DEVICE
#undef USBLOG_SHARED_MEMORY

// syslog(priority, format, ...)
using nativelog::line;

}  // namespace usblog
