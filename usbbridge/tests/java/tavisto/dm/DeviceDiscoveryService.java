package tavisto.dm;

import java.util.concurrent.atomic.AtomicInteger;

/** Receives the bridge's static callbacks and counts them for the tests. */
public final class DeviceDiscoveryService {
    private DeviceDiscoveryService() {}

    public static final AtomicInteger usbHotPlugEvents = new AtomicInteger();
    public static final AtomicInteger displayChangedEvents = new AtomicInteger();
    /** When set, the next hot-plug callback throws: the bridge must clear it. */
    public static volatile boolean throwOnNextHotPlug = false;

    static void handleUSBHotPlugEvent() {
        usbHotPlugEvents.incrementAndGet();
        if (throwOnNextHotPlug) {
            throwOnNextHotPlug = false;
            throw new IllegalStateException("hot-plug handler failed");
        }
    }

    static void handleDisplayChangedEvent() {
        displayChangedEvents.incrementAndGet();
    }
}
