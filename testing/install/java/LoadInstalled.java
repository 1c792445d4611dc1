import tavisto.dm.connections.touchpanel.NativeTouchPanel;
import tavisto.dm.deviceapi.SharedMemoryNativeInterface;

/**
 * Loads libUsbBridge and libTouchPanelBridge from java.library.path as the
 * device manager does, and calls one native method of each that touches no
 * device.
 */
public final class LoadInstalled {
    private LoadInstalled() {}

    public static void main(String[] arguments) {
        System.loadLibrary("UsbBridge");
        int released = SharedMemoryNativeInterface.releaseSharedMemory(0);
        int vid = NativeTouchPanel.getVid();  // the class loads TouchPanelBridge
        System.out.println("loaded: releaseSharedMemory(0) = " + released + ", getVid() = " + vid);
    }
}
