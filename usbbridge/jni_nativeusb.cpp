// Entry points of tavisto.dm.connections.usb.NativeUSB: look the handle up,
// convert the arguments, call one USBDevice operation, convert back.
#include "tavisto_dm_connections_usb_NativeUSB.h"

#include "discovery.h"
#include "jniconversions.h"
#include "registries.h"
#include "subscription.h"
#include "usbdevice.h"

#include <syslog.h>

#include <algorithm>

namespace {

constexpr long kWriteTimeoutMs = 200;
constexpr long kFirmwareWriteTimeoutMs = 5000;
constexpr int kMaxDfuBlock = 0x10000;

USBDevice* findDevice(jlong handle)
{
    USBDevice* device = usbDevices().find(handle);
    if (!device)
        syslog(LOG_DEBUG, "USBBRIDGE: USBDevice* doesn't exist for nativeInstanceHandle %d", handleForLog(handle));
    return device;
}

// The DFU entry points name themselves in the line.
USBDevice* findDfuDevice(jlong handle, const char* entryPoint)
{
    USBDevice* device = usbDevices().find(handle);
    if (!device)
        syslog(LOG_DEBUG, "USBBRIDGE: %s.  USBDevice* doesn't exist for nativeInstanceHandle %d", entryPoint,
               handleForLog(handle));
    return device;
}

jint writeReport(JNIEnv* env, jlong handle, jcharArray report, long timeout)
{
    USBDevice* device = findDevice(handle);
    std::vector<char> bytes;
    if (!device || !toReportBytes(env, report, device->inputReportLength(), bytes))
        return 0;
    return device->write_Device(bytes.data(), int(bytes.size()), timeout);
}

}  // namespace

JNIEXPORT void JNICALL Java_tavisto_dm_connections_usb_NativeUSB_subscribeUSBChangeEvents(JNIEnv* env, jclass)
{
    subscribeUSBChangeEvents(env);
}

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
    return HandleRegistry<USBDevice>::toHandle(new USBDevice);
}

JNIEXPORT void JNICALL Java_tavisto_dm_connections_usb_NativeUSB_destroyNativeUsbInstance(JNIEnv*, jclass, jlong handle)
{
    USBDevice* device = findDevice(handle);
    if (!device)
        return;
    device->close_Device();
    delete device;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_connectNativeUsb(JNIEnv* env, jclass, jlong handle,
                                                                                   jstring deviceId)
{
    USBDevice* device = findDevice(handle);
    std::string ids;
    if (!device || !toNativeText(env, deviceId, ids))
        return 0;
    return device->open_Device(ids) ? 1 : 0;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbVid(JNIEnv*, jclass, jlong handle)
{
    USBDevice* device = findDevice(handle);
    return device ? device->getVID() : 0;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbPid(JNIEnv*, jclass, jlong handle)
{
    USBDevice* device = findDevice(handle);
    return device ? device->getPID() : 0;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbVidDirect(JNIEnv* env, jclass,
                                                                                        jstring busAndAddress)
{
    std::string text;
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
    USBDevice* device = findDevice(handle);
    return device ? device->GetMaxX() : 0;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_readMaxX(JNIEnv*, jclass, jlong handle)
{
    USBDevice* device = findDevice(handle);
    return device ? device->GetMaxX() : 0;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_readMaxY(JNIEnv*, jclass, jlong handle)
{
    USBDevice* device = findDevice(handle);
    return device ? device->GetMaxY() : 0;
}

JNIEXPORT jstring JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbSerialNumber(JNIEnv* env, jclass,
                                                                                             jlong handle)
{
    USBDevice* device = findDevice(handle);
    return device ? toJavaString(env, device->GetSerialNumber()) : nullptr;
}

JNIEXPORT jstring JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbProductName(JNIEnv* env, jclass,
                                                                                            jlong handle)
{
    USBDevice* device = findDevice(handle);
    return device ? toJavaString(env, device->GetProductName()) : nullptr;
}

JNIEXPORT jstring JNICALL Java_tavisto_dm_connections_usb_NativeUSB_getNativeUsbFirmwareVersion(JNIEnv* env, jclass,
                                                                                                jlong handle)
{
    USBDevice* device = findDevice(handle);
    return device ? toJavaString(env, device->GetFirmwareVersion()) : nullptr;
}

JNIEXPORT jbyteArray JNICALL Java_tavisto_dm_connections_usb_NativeUSB_readNativeUsbState(JNIEnv* env, jclass,
                                                                                          jlong handle)
{
    USBDevice* device = findDevice(handle);
    if (!device)
        return nullptr;
    std::vector<char> report(size_t(device->inputReportLength()));
    const int length = device->read_Device(report.data(), int(report.size()), 1);
    return length > 0 ? toJavaBytes(env, report.data(), length) : nullptr;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_writeCommand(JNIEnv* env, jclass, jlong handle,
                                                                              jcharArray report)
{
    return writeReport(env, handle, report, kWriteTimeoutMs);
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_writeFirmwareCommand(JNIEnv* env, jclass,
                                                                                      jlong handle, jcharArray report)
{
    return writeReport(env, handle, report, kFirmwareWriteTimeoutMs);
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_writeToControlTransfer(JNIEnv* env, jclass,
                                                                                        jlong handle, jcharArray report)
{
    USBDevice* device = findDevice(handle);
    std::vector<char> bytes;
    if (!device || !toReportBytes(env, report, device->inputReportLength(), bytes))
        return 0;
    return device->writeToControlTransfer(bytes.data(), int(bytes.size()));
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_dfuDetach(JNIEnv*, jclass, jlong handle)
{
    USBDevice* device = findDfuDevice(handle, "Java_tavisto_dm_connections_usb_NativeUSB_dfuDetach");
    return device ? device->dfuDetach() : 0;
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_dfuDownload(JNIEnv* env, jclass, jlong handle,
                                                                             jint blockNumber, jcharArray data,
                                                                             jint length)
{
    USBDevice* device = findDfuDevice(handle, "Java_tavisto_dm_connections_usb_NativeUSB_dfuDownload");
    std::vector<char> bytes;
    // A block longer than one request can carry is refused by dfuDownload
    // before its bytes are read, so no more than that is copied.
    if (!device || !toReportBytes(env, data, std::clamp(length, 0, kMaxDfuBlock), bytes))
        return 0;
    return device->dfuDownload(blockNumber, bytes.data(), length);
}

JNIEXPORT jbyteArray JNICALL Java_tavisto_dm_connections_usb_NativeUSB_dfuGetStatus(JNIEnv* env, jclass, jlong handle)
{
    syslog(LOG_DEBUG, "USBBRIDGE: Java_tavisto_dm_connections_usb_NativeUSB_dfuGetStatus.");
    USBDevice* device = findDfuDevice(handle, "Java_tavisto_dm_connections_usb_NativeUSB_dfuGetStatus");
    char status[6] = {};
    if (!device || device->dfuGetStatus(status) != int(sizeof status))
        return nullptr;
    return toJavaBytes(env, status, sizeof status);
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_dfuClearStatus(JNIEnv*, jclass, jlong handle)
{
    USBDevice* device = findDfuDevice(handle, "Java_tavisto_dm_connections_usb_NativeUSB_dfuClearStatus");
    return device ? device->dfuClearStatus() : 0;
}

JNIEXPORT jbyteArray JNICALL Java_tavisto_dm_connections_usb_NativeUSB_dfuGetState(JNIEnv* env, jclass, jlong handle)
{
    USBDevice* device = findDfuDevice(handle, "Java_tavisto_dm_connections_usb_NativeUSB_dfuGetState");
    char state[1] = {};
    if (!device || device->dfuGetState(state) != int(sizeof state))
        return nullptr;
    return toJavaBytes(env, state, sizeof state);
}

JNIEXPORT jint JNICALL Java_tavisto_dm_connections_usb_NativeUSB_dfuAbort(JNIEnv*, jclass, jlong handle)
{
    USBDevice* device = findDfuDevice(handle, "Java_tavisto_dm_connections_usb_NativeUSB_dfuAbort");
    return device ? device->dfuAbort() : 0;
}
