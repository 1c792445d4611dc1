package touchbridge.harness;

/** Emulated touch frames on hidraw nodes, and the lines the process sends to syslog. */
public final class Frames {
    static {
        System.loadLibrary("touchbridge_frames");
    }

    private Frames() {}

    public static final int VENDOR_ID = 0x1FF7;

    public static native void plug(int node, int productId, int firmware);
    public static native void prepare(int node, int productId, int firmware);
    public static native void plugPrepared(int node);
    public static native void unplug(int node);
    public static native void reset();
    public static native void setModel(int node, byte[] model);
    public static native void answerNothing(int node);
    public static native void send(int node, byte[] report);
    public static native byte[][] received(int node);
    public static native boolean collectLog(String socketPath);
    public static native String[] logLines();
    public static native void stopLog();
}
