package touchbridge.harness;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;
import java.util.function.BooleanSupplier;

/** What the bridge called in Java: hot-plug events and touch points. */
public final class Recorder {
    private Recorder() {}

    /** The values the bridge gives, as a Java caller sees them at one moment. */
    static final class Values {
        final int vid, pid, touchMode;
        final String model, url;
        final byte[] uniqueId;

        Values() {
            vid = Panel.integer("getVid");
            pid = Panel.integer("getPid");
            touchMode = Panel.integer("getTouchMode");
            model = Panel.text("getProductModel");
            url = Panel.text("getURL");
            uniqueId = Panel.bytes("getUniqueId");
        }

        @Override
        public String toString() {
            return String.format("vid=%x pid=%x mode=%d model='%s' url='%s' id=%s", vid, pid, touchMode, model, url,
                                 Arrays.toString(uniqueId));
        }
    }

    static final class Draw {
        final int dataPoint, state, x, y;

        Draw(int dataPoint, int state, int x, int y) {
            this.dataPoint = dataPoint;
            this.state = state;
            this.x = x;
            this.y = y;
        }

        @Override
        public boolean equals(Object other) {
            if (!(other instanceof Draw))
                return false;
            Draw that = (Draw) other;
            return dataPoint == that.dataPoint && state == that.state && x == that.x && y == that.y;
        }

        @Override
        public int hashCode() {
            return Objects.hash(dataPoint, state, x, y);
        }

        @Override
        public String toString() {
            return "(" + dataPoint + ", " + state + ", " + x + ", " + y + ")";
        }
    }

    private static final List<Values> hotPlugs = new ArrayList<>();
    private static final List<Draw> draws = new ArrayList<>();

    /** Called by DeviceDiscoveryService.handleAPIHotPlugEvent. */
    public static void hotPlug() {
        Values seen = new Values();
        synchronized (Recorder.class) {
            hotPlugs.add(seen);
            Recorder.class.notifyAll();
        }
    }

    /** Called by TouchPanelDeviceIO.drawData. */
    public static synchronized void draw(int dataPoint, int state, int x, int y) {
        draws.add(new Draw(dataPoint, state, x, y));
        Recorder.class.notifyAll();
    }

    static synchronized List<Values> hotPlugs() {
        return new ArrayList<>(hotPlugs);
    }

    static synchronized List<Draw> draws() {
        return new ArrayList<>(draws);
    }

    static synchronized int drawCount() {
        return draws.size();
    }

    static synchronized void clearDraws() {
        draws.clear();
    }

    static boolean waitForHotPlugs(int count) throws InterruptedException {
        return waitUntil(() -> hotPlugs.size() >= count);
    }

    static boolean waitForDraws(int count) throws InterruptedException {
        return waitUntil(() -> draws.size() >= count);
    }

    /** Waits up to the harness's one deadline. */
    private static synchronized boolean waitUntil(BooleanSupplier condition) throws InterruptedException {
        long deadline = System.nanoTime() + TestDeadline.nanos();
        while (!condition.getAsBoolean()) {
            long left = (deadline - System.nanoTime()) / 1_000_000;
            if (left <= 0)
                return false;
            Recorder.class.wait(left);
        }
        return true;
    }
}
