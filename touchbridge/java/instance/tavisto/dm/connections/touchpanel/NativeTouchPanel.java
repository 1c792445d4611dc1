package tavisto.dm.connections.touchpanel;

/** The touch-panel bridge's native methods, declared as instance methods. */
public final class NativeTouchPanel {
    static {
        System.loadLibrary("TouchPanelBridge");
    }

    public native void subscribeNativeTouch();
    public native int unsubscribeNativeTouch();
    public native String getProductModel();
    public native String getURL();
    public native byte[] getUniqueId();
    public native int getMaxX();
    public native int getMaxY();
    public native int getVid();
    public native int getPid();
    public native int getTouchMode();
    public native int activateAbsoluteMode();
    public native int activateMouseMode();
}
