package tavisto.dm.connections.usb;

/** The device manager's view of libUsbBridge: USB devices held as native handles. */
public final class NativeUSB {
    private NativeUSB() {}

    public static native void subscribeUSBChangeEvents();
    public static native void unsubscribeUSBChangeEvents();
    public static native String discoverUSBInputDevices();

    public static native long createNativeUsbInstance();
    public static native void destroyNativeUsbInstance(long nativeInstanceHandle);
    public static native int connectNativeUsb(long nativeInstanceHandle, String deviceId);

    public static native int getNativeUsbVid(long nativeInstanceHandle);
    public static native int getNativeUsbPid(long nativeInstanceHandle);
    public static native int getNativeUsbVidDirect(String busAndAddress);
    public static native int getNativeUsbPidDirect(String busAndAddress);
    public static native int getNativeUsbxMax(long nativeInstanceHandle);
    public static native int readMaxX(long nativeInstanceHandle);
    public static native int readMaxY(long nativeInstanceHandle);
    public static native String getNativeUsbSerialNumber(long nativeInstanceHandle);
    public static native String getNativeUsbProductName(long nativeInstanceHandle);
    public static native String getNativeUsbFirmwareVersion(long nativeInstanceHandle);

    public static native byte[] readNativeUsbState(long nativeInstanceHandle);
    public static native int writeCommand(long nativeInstanceHandle, char[] report);
    public static native int writeFirmwareCommand(long nativeInstanceHandle, char[] report);
    public static native int writeToControlTransfer(long nativeInstanceHandle, char[] report);

    public static native int dfuDetach(long nativeInstanceHandle);
    public static native int dfuDownload(long nativeInstanceHandle, int blockNumber, char[] data, int length);
    public static native byte[] dfuGetStatus(long nativeInstanceHandle);
    public static native int dfuClearStatus(long nativeInstanceHandle);
    public static native byte[] dfuGetState(long nativeInstanceHandle);
    public static native int dfuAbort(long nativeInstanceHandle);
}
