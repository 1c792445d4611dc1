package tavisto.dm;

import touchbridge.harness.Recorder;

/** The device manager's discovery service, as far as the touch-panel bridge calls it. */
public final class DeviceDiscoveryService {
    private DeviceDiscoveryService() {}

    public static void handleAPIHotPlugEvent() {
        Recorder.hotPlug();
    }
}
