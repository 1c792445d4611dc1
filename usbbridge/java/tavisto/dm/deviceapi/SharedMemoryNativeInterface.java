package tavisto.dm.deviceapi;

import java.nio.ByteBuffer;

/** System V shared-memory segments, attached by libUsbBridge and seen as direct buffers. */
public final class SharedMemoryNativeInterface {
    private SharedMemoryNativeInterface() {}

    public static native long connectSharedMemoryMacLinux(int key, int size);
    public static native ByteBuffer retrieveSharedMemoryDirectByteBuffer(long nativeInstanceHandle);
    public static native int releaseSharedMemory(long nativeInstanceHandle);
}
