// Entry points of tavisto.dm.connections.usb.NativeUSB: look the handle up,
// convert the arguments, call one USBDevice operation, convert back.
#include "tavisto_dm_connections_usb_NativeUSB.h"

#include "discovery.h"
#include "jniconversions.h"
#include "registries.h"
#include "subscription.h"
#include "usbdevice.h"
#include "usblog.h"

#include <syslog.h>

#include <algorithm>

namespace {

// Milliseconds that write_Device gets: a firmware report may take 25 times as long as a command.
constexpr long kWriteTimeoutMs = 200;
constexpr long kFirmwareWriteTimeoutMs = 5000;
// 65536 bytes, one more than the 16-bit length field of a USB control request can express.
constexpr int kMaxDfuBlock = 0x10000;
// A DFU status reply is six bytes long; dfuRead takes this as its buffer size and as the only
// result it accepts.
constexpr int kDfuStatusLength = 6;

// The pointer is borrowed: it is usable until destroyNativeUsbInstance deletes the device. A miss
// is logged here, so callers only choose what to return for null.
USBDevice* findDevice(jlong handle)
{
    USBDevice* device = usbDevices().find(handle);
    if (!device)
        usblog::line(LOG_DEBUG, usblog::kNoDeviceForHandle, handleForLog(handle));
    return device;
}

// The DFU entry points name themselves in the line.
USBDevice* findDfuDevice(jlong handle, const char* entryPoint)
{
    USBDevice* device = usbDevices().find(handle);
    if (!device)
        usblog::line(LOG_DEBUG, usblog::kNoDfuDeviceForHandle, entryPoint, handleForLog(handle));
    return device;
}

// A number the device behind `handle` knows; 0 for an unknown handle.
template <typename Number>
jint askNumber(jlong handle, Number (USBDevice::*query)() const)
{
    USBDevice* device = findDevice(handle);
    // Number follows from the query's return type, so one template serves getters of different
    // integer types. Java cannot tell an unknown handle from a device that answers 0.
    return device ? jint((device->*query)()) : 0;
}

// A text the device behind `handle` knows; null for an unknown handle.
jstring askText(JNIEnv* env, jlong handle, std::string (USBDevice::*query)() const)
{
    USBDevice* device = findDevice(handle);
    return device ? toJavaString(env, (device->*query)()) : nullptr;
}

// A DFU request without data; 0 for an unknown handle.
jint dfuRequest(jlong handle, const char* entryPoint, int (USBDevice::*request)())
{
    USBDevice* device = findDfuDevice(handle, entryPoint);
    // The request's own result reaches Java unchanged.
    return device ? (device->*request)() : 0;
}

// A DFU request that reads `length` bytes; null unless all of them came.
template <int length>
jbyteArray dfuRead(JNIEnv* env, jlong handle, const char* entryPoint, int (USBDevice::*request)(char*))
{
    USBDevice* device = findDfuDevice(handle, entryPoint);
    // The template argument fixes the size at compile time, so the buffer and the length check
    // below cannot drift apart.
    char reply[length] = {};
    // A partial reply counts as none: with a length of 6, a result of 4 gives null just as -1
    // does.
    if (!device || (device->*request)(reply) != length)
        return nullptr;
    return toJavaBytes(env, reply, length);
}

// Sends a report as long as the device's input report, whatever the length of Java's array. With a
// report length of 10, four chars become four bytes and six zeros, and of twelve chars the last
// two are dropped. An unknown handle or a null array gives 0 without a write; otherwise the result
// is that of write_Device.
jint writeReport(JNIEnv* env, jlong handle, jcharArray report, long timeout)
{
    USBDevice* device = findDevice(handle);
    std::vector<char> bytes;
    if (!device || !toReportBytes(env, report, device->inputReportLength(), bytes))
        return 0;
    return device->write_Device(bytes.data(), int(bytes.size()), timeout);
}

}  // namespace

// A second call while a subscription stands returns without starting anything again.
JNIEXPORT void JNICALL Java_tavisto_dm_connections_usb_NativeUSB_subscribeUSBChangeEvents(JNIEnv* env, jclass)
{
    subscribeUSBChangeEvents(env);
}

// With a subscription in place this waits for the hot-plug thread to end, so it may block for as
// long as a callback into Java runs.
JNIEXPORT void JNICALL Java_tavisto_dm_connections_usb_NativeUSB_unsubscribeUSBChangeEvents(JNIEnv* env, jclass)
{
    unsubscribeUSBChangeEvents(env);
}

JNIEXPORT jstring JNICALL Java_tavisto_dm_connections_usb_NativeUSB_discoverUSBInputDevices(JNIEnv* env, jclass)
{
    return toJavaString(env, discoverUSBInputDevices());
}

JNIEXPORT jlong JNICALL Java_tavisto_dm_connections_usb_NativeUSB_createNativeUsbInstance(JNIEnv*, jclass)
{
    // From here on Java owns the device through its handle and has to give it back with
    // destroyNativeUsbInstance; no native code in this group of entry points deletes it otherwise.
    return HandleRegistry<USBDevice>::toHandle(new USBDevice);
}

JNIEXPORT void JNICALL Java_tavisto_dm_connections_usb_NativeUSB_destroyNativeUsbInstance(JNIEnv*, jclass, jlong handle)
{
    USBDevice* device = findDevice(handle);
    if (!device)
        return;
    // The device is closed while its object still exists. After the delete Java's handle must not
    // be used again.
    device->close_Device();
    delete device;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_connectNativeUsb(JNIEnv* env, jclass, jlong handle,
                                                                                  jstring deviceId)
{
    USBDevice* device = findDevice(handle);
    std::string ids;
    // The handle is checked first, so no text is converted for an unknown device. Java sees the
    // same 0 for an unknown handle, a null id and a failed open.
    if (!device || !toNativeText(env, deviceId, ids))
        return 0;
    return device->open_Device(ids) ? 1 : 0;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbVid(JNIEnv*, jclass, jlong handle)
{
    return askNumber(handle, &USBDevice::getVID);
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbPid(JNIEnv*, jclass, jlong handle)
{
    return askNumber(handle, &USBDevice::getPID);
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbVidDirect(JNIEnv* env, jclass,
                                                                                       jstring busAndAddress)
{
    std::string text;
    // The text goes to a free function, so this works without a handle or a USBDevice object. A
    // null string gives 0.
    return toNativeText(env, busAndAddress, text) ? getVid(text) : 0;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbPidDirect(JNIEnv* env, jclass,
                                                                                       jstring busAndAddress)
{
    std::string text;
    return toNativeText(env, busAndAddress, text) ? getPid(text) : 0;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbxMax(JNIEnv*, jclass, jlong handle)
{
    return askNumber(handle, &USBDevice::GetMaxX);
}

// Gives the same answer as getNativeUsbxMax, since both ask GetMaxX.
JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_readMaxX(JNIEnv*, jclass, jlong handle)
{
    return askNumber(handle, &USBDevice::GetMaxX);
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_readMaxY(JNIEnv*, jclass, jlong handle)
{
    return askNumber(handle, &USBDevice::GetMaxY);
}

JNIEXPORT jstring JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbSerialNumber(JNIEnv* env, jclass,
                                                                                             jlong handle)
{
    return askText(env, handle, &USBDevice::GetSerialNumber);
}

JNIEXPORT jstring JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbProductName(JNIEnv* env, jclass,
                                                                                            jlong handle)
{
    return askText(env, handle, &USBDevice::GetProductName);
}

JNIEXPORT jstring JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbFirmwareVersion(JNIEnv* env, jclass,
                                                                                                jlong handle)
{
    return askText(env, handle, &USBDevice::GetFirmwareVersion);
}

JNIEXPORT jbyteArray JNICALL Java_tavisto_dm_connections_usb_NativeUSB_readNativeUsbState(JNIEnv* env, jclass,
                                                                                          jlong handle)
{
    USBDevice* device = findDevice(handle);
    if (!device)
        return nullptr;
    // The device sets the buffer size, and the same size is passed on as the limit of the read.
    std::vector<char> report(size_t(device->inputReportLength()));
    const int length = device->read_Device(report.data(), int(report.size()), 1);
    // Only the bytes that were read are copied, so the array may be shorter than a full report. A
    // result of zero or below becomes null, never an empty array.
    return length > 0 ? toJavaBytes(env, report.data(), length) : nullptr;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_writeCommand(JNIEnv* env, jclass, jlong handle,
                                                                              jcharArray report)
{
    return writeReport(env, handle, report, kWriteTimeoutMs);
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_writeFirmwareCommand(JNIEnv* env, jclass, jlong handle,
                                                                                      jcharArray report)
{
    return writeReport(env, handle, report, kFirmwareWriteTimeoutMs);
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_writeToControlTransfer(JNIEnv* env, jclass,
                                                                                        jlong handle, jcharArray report)
{
    USBDevice* device = findDevice(handle);
    std::vector<char> bytes;
    // The report is padded or cut to the input report length as in writeReport, but it travels by
    // a control transfer, for which no timeout is passed.
    if (!device || !toReportBytes(env, report, device->inputReportLength(), bytes))
        return 0;
    return device->writeToControlTransfer(bytes.data(), int(bytes.size()));
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_dfuDetach(JNIEnv*, jclass, jlong handle)
{
    // Within an entry point __func__ is its full JNI name, which tells the log lines of the DFU
    // calls apart.
    return dfuRequest(handle, __func__, &USBDevice::dfuDetach);
}

// Copies up to `length` chars as bytes and passes them on with the block number. If data holds 100
// chars and length is 128, the last 28 bytes are zero. A length of 0, which in DFU marks the end
// of a download, still reaches the device object with an empty buffer, but data must be non-null
// even then, or the call ends with 0.
JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_dfuDownload(JNIEnv* env, jclass, jlong handle,
                                                                             jint blockNumber, jcharArray data,
                                                                             jint length)
{
    USBDevice* device = findDfuDevice(handle, __func__);
    std::vector<char> bytes;
    // A block longer than one request can carry is refused by dfuDownload
    // before its bytes are read, so no more than that is copied.
    if (!device || !toReportBytes(env, data, std::clamp(length, 0, kMaxDfuBlock), bytes))
        return 0;
    // The length goes on as Java gave it, not clamped, so that dfuDownload judges the real value:
    // for 70000 the buffer holds 65536 bytes, yet 70000 is passed.
    return device->dfuDownload(blockNumber, bytes.data(), length);
}

JNIEXPORT jbyteArray JNICALL Java_tavisto_dm_connections_usb_NativeUSB_dfuGetStatus(JNIEnv* env, jclass, jlong handle)
{
    // Logged ahead of the handle lookup, so the line appears for an unknown handle too.
    usblog::line(LOG_DEBUG, usblog::kDfuGetStatusCalled);
    return dfuRead<kDfuStatusLength>(env, handle, __func__, &USBDevice::dfuGetStatus);
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_dfuClearStatus(JNIEnv*, jclass, jlong handle)
{
    return dfuRequest(handle, __func__, &USBDevice::dfuClearStatus);
}

JNIEXPORT jbyteArray JNICALL Java_tavisto_dm_connections_usb_NativeUSB_dfuGetState(JNIEnv* env, jclass, jlong handle)
{
    // The state is a single byte, yet it is returned as an array so that null can stand for a
    // failed request.
    return dfuRead<1>(env, handle, __func__, &USBDevice::dfuGetState);
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_dfuAbort(JNIEnv*, jclass, jlong handle)
{
    return dfuRequest(handle, __func__, &USBDevice::dfuAbort);
}
