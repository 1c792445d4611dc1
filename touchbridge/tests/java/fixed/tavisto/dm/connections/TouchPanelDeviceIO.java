package tavisto.dm.connections;

import touchbridge.harness.Recorder;

/** The device manager's touch-panel input, as far as the touch-panel bridge calls it. */
public final class TouchPanelDeviceIO {
    private TouchPanelDeviceIO() {}

    public static void drawData(int dataPoint, int state, int x, int y) {
        Recorder.draw(dataPoint, state, x, y);
    }
}
