package touchbridge.harness;

import java.util.Arrays;
import java.util.concurrent.locks.LockSupport;

/**
 * The bridge's figures in a real virtual machine on an emulated frame: the
 * latency from a touch report with 6 points to its last drawData call, with
 * reports at 1 kHz, and drawData calls per second when reports come as fast
 * as the bridge takes them. Run like the scenarios (run_in_log_namespace.sh,
 * hidraw emulation preloaded); the syslog collector stands in for a daemon.
 * Usage: BridgeBench [reports, default 5000]
 */
public final class BridgeBench {
    private static final int NODE = 2;
    private static final int POINTS = 6;
    private static final int BATCH = 50;  // well below what the emulated node queues

    private BridgeBench() {}

    public static void main(String[] arguments) throws Exception {
        int reports = arguments.length > 0 ? Integer.parseInt(arguments[0]) : 5000;
        if (!Frames.collectLog("/dev/log")) {
            System.out.println("cannot bind /dev/log: run in a mount namespace of its own");
            System.exit(2);
        }
        Frames.plug(NODE, BridgeTests.IR_PID, BridgeTests.IR_FIRMWARE);
        Panel.call("subscribeNativeTouch");

        long[] latency = new long[reports];
        long next = System.nanoTime();
        for (int i = 0; i < reports; ++i) {
            next += 1_000_000;
            LockSupport.parkNanos(next - System.nanoTime());
            long sent = System.nanoTime();
            Frames.send(NODE, sixPoints(i));
            require(Recorder.waitForDraws(POINTS * (i + 1)));
            latency[i] = System.nanoTime() - sent;
        }
        Arrays.sort(latency);
        System.out.printf("latency report -> last of %d drawData calls at 1 kHz: p50 %.0f us, p99 %.0f us%n", POINTS,
                          latency[reports / 2] / 1e3, latency[reports * 99 / 100] / 1e3);

        Recorder.clearDraws();
        long started = System.nanoTime();
        for (int i = 0; i < reports; ++i) {
            Frames.send(NODE, sixPoints(i));
            if (i % BATCH == BATCH - 1)
                require(Recorder.waitForDraws(POINTS * (i + 1)));
        }
        require(Recorder.waitForDraws(POINTS * reports));
        double seconds = (System.nanoTime() - started) / 1e9;
        System.out.printf("drawData calls per second: %.0f (%d reports of %d points in %.2f s)%n",
                          POINTS * reports / seconds, reports, POINTS, seconds);

        Panel.call("unsubscribeNativeTouch");
        Frames.reset();
        Frames.stopLog();
        System.exit(0);
    }

    private static byte[] sixPoints(int index) {
        int[][] contacts = new int[POINTS][];
        for (int id = 0; id < POINTS; ++id)
            contacts[id] = new int[] {3, id, 1 + (index + 100 * id) % 30000, 1 + (index * 7 + id) % 30000};
        return BridgeTests.irReport(contacts);
    }

    private static void require(boolean arrived) {
        if (!arrived) {
            System.out.println("touch points did not arrive");
            System.exit(1);
        }
    }
}
