package tavisto.dm.connections.touchpanel;

/** The touch-panel bridge's native methods, declared as static methods. */
public final class NativeTouchPanel {
    static {
        System.loadLibrary("TouchPanelBridge");
    }

    public static native void subscribeNativeTouch();
    public static native int unsubscribeNativeTouch();
    public static native String getProductModel();
    public static native String getURL();
    public static native byte[] getUniqueId();
    public static native int getMaxX();
    public static native int getMaxY();
    public static native int getVid();
    public static native int getPid();
    public static native int getTouchMode();
    public static native int activateAbsoluteMode();
    public static native int activateMouseMode();
}
