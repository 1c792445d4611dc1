package touchbridge.harness;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * Scenarios of the touch-panel bridge in a real virtual machine, on emulated
 * frames. Run one by name; the exit code is 0 when it passed. Needs the
 * hidraw emulation preloaded and a /dev/log of its own (run_in_log_namespace.sh).
 */
public final class BridgeTests {
    // A family-1 frame whose touch reports go to the IR decoder and that
    // answers the unique-id and model commands.
    static final int IR_PID = 0x0004;
    static final int IR_FIRMWARE = 0x3320;
    // A family-2 frame: unique id, no model command.
    static final int OI_PID = 0x0101;

    // A mode switch sends two commands.
    static final int COMMANDS_PER_SWITCH = 2;

    static final String SUBSCRIBE = "<15>NativeTouchPanel:  subscribeNativeTouch()\n";
    static final String UNSUBSCRIBE = "<15>NativeTouchPanel: unsubscribeNativeTouch()\n";

    interface Scenario {
        void run() throws Exception;
    }

    private BridgeTests() {}

    public static void main(String[] arguments) throws Exception {
        Map<String, Scenario> scenarios = Map.of(
            "no_frame", BridgeTests::noFrame,
            "frame_at_subscription", BridgeTests::frameAtSubscription,
            "attach_and_removal", BridgeTests::attachAndRemoval,
            "touch_points", BridgeTests::touchPoints,
            "many_reports", BridgeTests::manyReports,
            "mode_switches", BridgeTests::modeSwitches,
            "unsubscribe_under_reports", BridgeTests::unsubscribeUnderReports,
            "subscription_cycles", BridgeTests::subscriptionCycles,
            "missing_class", BridgeTests::missingClass);
        Scenario scenario = arguments.length == 1 ? scenarios.get(arguments[0]) : null;
        if (scenario == null) {
            System.out.println("usage: BridgeTests <" + String.join("|", scenarios.keySet()) + ">");
            System.exit(2);
        }
        if (!Frames.collectLog("/dev/log")) {
            System.out.println("cannot bind /dev/log: run in a mount namespace of its own");
            System.exit(2);
        }
        int status = 0;
        try {
            scenario.run();
            System.out.println(arguments[0] + " passed (methods declared " +
                               (Panel.declaredStatic() ? "static" : "as instance methods") + ")");
        } catch (AssertionError failure) {
            System.out.println(arguments[0] + " FAILED: " + failure.getMessage());
            status = 1;
        } finally {
            Panel.call("unsubscribeNativeTouch");
            Frames.reset();
            Frames.stopLog();
        }
        System.exit(status);
    }

    // ---- scenarios

    static void noFrame() throws Exception {
        Frames.plug(1, IR_PID, IR_FIRMWARE);  // present, but nobody subscribed
        expectNoFrame("without a subscription");
        expect(Panel.integer("activateAbsoluteMode") == -1, "absolute mode without a subscription gives -1");
        expect(Panel.integer("activateMouseMode") == -1, "mouse mode without a subscription gives -1");
        Frames.unplug(1);
        expectEquals(0, Frames.received(1).length, "reports the frame received");

        Panel.call("subscribeNativeTouch");
        expectNoFrame("with a subscription and no frame");
        expect(Panel.integer("activateAbsoluteMode") == -1, "absolute mode without a frame gives -1");
        expect(Panel.integer("activateMouseMode") == -1, "mouse mode without a frame gives -1");
        expectEquals(0, Panel.integer("unsubscribeNativeTouch"), "unsubscribe result");
        expectEquals(List.of(SUBSCRIBE, UNSUBSCRIBE), logLinesAtLeast(2), "log lines");
    }

    static void frameAtSubscription() throws Exception {
        subscribeWithIrFrame(3);
        expectFrameValues(new Recorder.Values(), IR_PID, "TF-100", "/dev/hidraw3", frameUniqueId(), "after subscribing");
        expectEquals(List.of(SUBSCRIBE, "<14>NativeTouchPanel: dev count = 1\n"), logLinesAtLeast(2), "log lines");
        // The next attach is the first hot-plug event: the frame found at
        // subscription made none.
        Frames.plug(4, OI_PID, 0);
        expect(Recorder.waitForHotPlugs(1), "a hot-plug event for the frame plugged later");
        Thread.sleep(1200);  // more than two scans of the kit
        expectEquals(1, Recorder.hotPlugs().size(), "hot-plug events");
    }

    static void attachAndRemoval() throws Exception {
        Panel.call("subscribeNativeTouch");
        Frames.plug(5, IR_PID, IR_FIRMWARE);
        expect(Recorder.waitForHotPlugs(1), "a hot-plug event for the attach");
        Recorder.Values seen = Recorder.hotPlugs().get(0);
        expectFrameValues(seen, IR_PID, "TF-100", "/dev/hidraw5", frameUniqueId(), "inside the hot-plug handler");
        expectLogged(List.of("<14>NativeTouchPanel.HotplugCb: Device attached.\n",
                             "<14>device plug:path = /dev/hidraw5, vid = 1ff7, pid = 4\n"));

        Frames.unplug(5);
        expect(Recorder.waitForHotPlugs(2), "a hot-plug event for the removal");
        expectNoFrame(Recorder.hotPlugs().get(1), "inside the hot-plug handler after the removal");

        // A family-2 frame: its 16-byte id in 64 bytes, and no model command.
        Frames.plug(6, OI_PID, 0);
        expect(Recorder.waitForHotPlugs(3), "a hot-plug event for the family-2 frame");
        expectFrameValues(Recorder.hotPlugs().get(2), OI_PID, "", "/dev/hidraw6", frameUniqueId(), "family-2 frame");

        // A frame that answers neither the id nor the model keeps nothing of the frame before.
        Frames.prepare(7, IR_PID, IR_FIRMWARE);
        Frames.answerNothing(7);
        Frames.plugPrepared(7);
        expect(Recorder.waitForHotPlugs(4), "a hot-plug event for the silent frame");
        expectFrameValues(Recorder.hotPlugs().get(3), IR_PID, "", "/dev/hidraw7", new byte[64], "silent frame");

        // A model that is not valid text still reaches Java as a string.
        Frames.prepare(8, IR_PID, IR_FIRMWARE);
        Frames.setModel(8, new byte[] {'T', (byte) 0xFF, 'X', (byte) 0xE2, (byte) 0x82, '-', (byte) 0xC3, (byte) 0xA9});
        Frames.plugPrepared(8);
        expect(Recorder.waitForHotPlugs(5), "a hot-plug event for the frame with a broken model");
        expectEquals("T\uFFFDX\uFFFD-\u00E9", Recorder.hotPlugs().get(4).model, "model text");

        // Unplugging a frame that is not the current one still clears the current frame.
        Frames.unplug(6);
        expect(Recorder.waitForHotPlugs(6), "a hot-plug event for the removal of a frame that is not current");
        expectNoFrame("after the removal of a frame that is not current");
        Thread.sleep(1200);
        expectEquals(6, Recorder.hotPlugs().size(), "hot-plug events, one per attach and removal");
    }

    static void touchPoints() throws Exception {
        subscribeWithIrFrame(2);
        int before = logLinesAtLeast(2).size();
        // Contacts 0 and 5 touch; contact 2 has x 0 and contact 3 has y 0.
        Frames.send(2, irReport(new int[][] {{3, 0, 100, 200}, {3, 2, 0, 50}, {3, 3, 300, 0}, {3, 5, 4000, 32767}}));
        expect(Recorder.waitForDraws(2), "two drawData calls");
        Thread.sleep(300);
        expectEquals(List.of(new Recorder.Draw(1, 1, 100, 200), new Recorder.Draw(6, 1, 4000, 32767)),
                     Recorder.draws(), "drawData calls");
        expectLoggedSince(before, List.of(
            "<14>NativeTouchPanel:DrawData with dataPoint=1, status= 1, x=100, y=200\n",
            "<14>NativeTouchPanel: call DrawData with dataPoint=1, status= 1, x=100, y=200\n",
            "<14>NativeTouchPanel:DrawData with dataPoint=2, status= 0, x=0, y=0\n",
            "<14>NativeTouchPanel:DrawData with dataPoint=3, status= 1, x=0, y=50\n",
            "<14>NativeTouchPanel:DrawData with dataPoint=4, status= 1, x=300, y=0\n",
            "<14>NativeTouchPanel:DrawData with dataPoint=5, status= 0, x=0, y=0\n",
            "<14>NativeTouchPanel:DrawData with dataPoint=6, status= 1, x=4000, y=32767\n",
            "<14>NativeTouchPanel: call DrawData with dataPoint=6, status= 1, x=4000, y=32767\n"),
            "log lines of one report");
    }

    static void manyReports() throws Exception {
        subscribeWithIrFrame(2);
        final int reports = 10_000;
        final int batch = 50;  // well below what the emulated node queues
        int touching = 0;
        for (int i = 0; i < reports; ++i) {
            List<int[]> contacts = new ArrayList<>();
            for (int id = 0; id < i % 4; ++id)
                contacts.add(new int[] {3, id, 1 + (i + id) % 4000, 1 + (i * 7 + id) % 4000});
            if (i % 3 == 0)
                contacts.add(new int[] {3, 5, 0, 10});
            touching += i % 4;
            Frames.send(2, irReport(contacts.toArray(new int[0][])));
            if (i % batch == batch - 1)
                expect(Recorder.waitForDraws(touching), "drawData calls after " + (i + 1) + " reports");
        }
        Thread.sleep(500);
        expectEquals(touching, Recorder.drawCount(), "drawData calls for " + reports + " reports");
    }

    static void modeSwitches() throws Exception {
        subscribeWithIrFrame(2);
        logLinesAtLeast(2);
        expectEquals(List.of(command(0xFC, 0x30, 0, 0, 0, 0xCC), command(0xFC, 0x30, 0x01, 0x01, 0x00, 0x01)),
                     switchAnsweredInTime(2, "activateAbsoluteMode", List.of(
                         "<14>NativeTouchPanel: activate absolute mode.\n",
                         "<14>NativeTouchPanel: touch disabled.\n",
                         "<14>NativeTouchPanel: raw data enabled.\n")),
                     "absolute mode commands");
        expectEquals(List.of(command(0xFC, 0x30, 0x01, 0x01, 0x00, 0x00), command(0xFC, 0x30, 0, 0, 0, 0xFF)),
                     switchAnsweredInTime(2, "activateMouseMode", List.of(
                         "<14>NativeTouchPanel: activate mouse mode.\n",
                         "<14>NativeTouchPanel: raw data disabled.\n",
                         "<14>NativeTouchPanel: touch enabled.\n")),
                     "mouse mode commands");

        Frames.answerNothing(2);
        int lines = logLines().size();
        expectEquals(0, Panel.integer("activateAbsoluteMode"), "absolute mode on a frame that does not answer");
        expectEquals(0, Panel.integer("activateMouseMode"), "mouse mode on a frame that does not answer");
        expectLoggedSince(lines, List.of(
            "<14>NativeTouchPanel: activate absolute mode.\n",
            "<14>NativeTouchPanel: touch disabled failed.\n",
            "<14>NativeTouchPanel: raw data enable failed.\n",
            "<14>NativeTouchPanel: activate mouse mode.\n",
            "<14>NativeTouchPanel: raw data disabled failed.\n",
            "<14>NativeTouchPanel: touch enable failed.\n"),
            "log lines of the mode switches");
    }

    static void unsubscribeUnderReports() throws Exception {
        subscribeWithIrFrame(2);
        AtomicBoolean sending = new AtomicBoolean(true);
        Thread sender = new Thread(() -> {
            for (int i = 0; sending.get(); ++i) {
                Frames.send(2, irReport(new int[][] {{3, 1, 10 + i % 1000, 20}}));
                if (i % 20 == 0)
                    Thread.yield();
            }
        }, "report sender");
        sender.start();
        expect(Recorder.waitForDraws(200), "touch points flowing before the unsubscription");
        long started = System.nanoTime();
        Panel.call("unsubscribeNativeTouch");
        long took = (System.nanoTime() - started) / 1_000_000;
        int atReturn = Recorder.drawCount();
        Frames.unplug(2);  // a removal now calls nothing either
        Thread.sleep(1200);
        sending.set(false);
        sender.join();
        System.out.println("unsubscription under reports took " + took + " ms");
        expectEquals(atReturn, Recorder.drawCount(), "drawData calls after the unsubscription returned");
        expectEquals(0, Recorder.hotPlugs().size(), "hot-plug events");
    }

    static void subscriptionCycles() throws Exception {
        Frames.plug(2, IR_PID, IR_FIRMWARE);
        for (int cycle = 0; cycle < 50; ++cycle) {
            Panel.call("subscribeNativeTouch");
            expectEquals(IR_PID, Panel.integer("getPid"), "product id in cycle " + cycle);
            Frames.send(2, irReport(new int[][] {{3, 1, 10, 20}}));
            expect(Recorder.waitForDraws(cycle + 1), "a touch point in cycle " + cycle);
            Panel.call("unsubscribeNativeTouch");
            expectNoFrame("after unsubscribing in cycle " + cycle);
        }
        expectEquals(List.of(), attachedNativeThreads(), "native threads still attached after the cycles");
        // Still working: an attach and touches after all that.
        Panel.call("subscribeNativeTouch");
        Frames.plug(3, OI_PID, 0);
        expect(Recorder.waitForHotPlugs(1), "a hot-plug event after the cycles");
        Frames.send(3, new byte[] {(byte) 0xFD, 0x00, 0x00, 0x01, 0x10, 0x00, 0x20, 0x00, 0, 0, 0, 0, 0, 0, 0x01});
        expect(Recorder.waitForDraws(51), "a touch point after the cycles");
    }

    static void missingClass() throws Exception {
        expect(!classPresent("tavisto.dm.DeviceDiscoveryService"), "DeviceDiscoveryService is left out");
        Panel.call("subscribeNativeTouch");
        Frames.plug(2, IR_PID, IR_FIRMWARE);
        expect(TestDeadline.waitFor(() -> Panel.integer("getVid") == Frames.VENDOR_ID),
               "the attached frame becomes current");
        for (int i = 0; i < 20; ++i)
            Frames.send(2, irReport(new int[][] {{3, 1, 10 + i, 20}}));
        expect(Recorder.waitForDraws(20), "touch points keep flowing");
    }

    // ---- helpers

    /** Subscribes with an IR frame on the node, which the subscription finds (no hot-plug event). */
    static void subscribeWithIrFrame(int node) {
        Frames.plug(node, IR_PID, IR_FIRMWARE);
        Panel.call("subscribeNativeTouch");
    }

    static byte[] frameUniqueId() {
        byte[] id = new byte[64];
        for (int i = 0; i < 16; ++i)
            id[i] = (byte) (0xA0 + i);
        return id;
    }

    /** An IR touch report; each contact is {status, contact id, x, y}. */
    static byte[] irReport(int[][] contacts) {
        byte[] report = new byte[64];
        report[0] = (byte) 0xFB;
        for (int k = 0; k < contacts.length; ++k) {
            int at = 6 * k + 1;
            report[at] = (byte) contacts[k][0];
            report[at + 1] = (byte) contacts[k][1];
            report[at + 2] = (byte) contacts[k][2];
            report[at + 3] = (byte) (contacts[k][2] >> 8);
            report[at + 4] = (byte) contacts[k][3];
            report[at + 5] = (byte) (contacts[k][3] >> 8);
        }
        report[37] = (byte) contacts.length;
        return report;
    }

    static String command(int... leading) {
        byte[] report = new byte[64];
        for (int i = 0; i < leading.length; ++i)
            report[i] = (byte) leading[i];
        return Arrays.toString(report);
    }

    /**
     * Switches the mode until the frame answered both commands within the
     * kit's bound, as the log lines of a switch show, and returns the commands
     * the frame received for that switch. A starved machine may answer late,
     * which the kit counts as a failure; the command bytes are the same either way.
     */
    static List<String> switchAnsweredInTime(int node, String method, List<String> answeredLines)
            throws InterruptedException {
        for (int attempt = 1;; ++attempt) {
            int sent = Frames.received(node).length;
            int lines = logLines().size();
            int result = Panel.integer(method);
            List<String> logged = logLinesSince(lines, answeredLines.size());
            if (result == 1 && logged.equals(answeredLines))
                return receivedSince(node, sent, COMMANDS_PER_SWITCH);
            expect(attempt < 20, method + " answered in time in none of 20 attempts; the last gave " + result +
                                 " and logged " + logged);
            System.out.println(method + " answered late (" + result + ", " + logged + "): switching again");
        }
    }

    /** The reports after the frame's first `count`, once `expected` more came (or the deadline passed). */
    static List<String> receivedSince(int node, int count, int expected) throws InterruptedException {
        TestDeadline.waitFor(() -> Frames.received(node).length >= count + expected);
        byte[][] all = Frames.received(node);
        List<String> since = new ArrayList<>();
        for (int i = count; i < all.length; ++i)
            since.add(Arrays.toString(all[i]));
        return since;
    }

    /** The log lines once there are at least `count` (or the deadline passed). */
    static List<String> logLinesAtLeast(int count) throws InterruptedException {
        TestDeadline.waitFor(() -> logLines().size() >= count);
        return logLines();
    }

    /** The log lines after the first `count`, once `expected` more came (or the deadline passed). */
    static List<String> logLinesSince(int count, int expected) throws InterruptedException {
        List<String> all = logLinesAtLeast(count + expected);
        return all.subList(count, all.size());
    }

    /** Expects exactly these log lines after the first `count` (waits up to the deadline for them). */
    static void expectLoggedSince(int count, List<String> expected, String what) throws InterruptedException {
        expectEquals(expected, logLinesSince(count, expected.size()), what);
    }

    /** Threads that native code attached without a name and did not detach. */
    static List<String> attachedNativeThreads() {
        List<String> names = new ArrayList<>();
        for (Thread thread : Thread.getAllStackTraces().keySet()) {
            if (thread.getName().startsWith("Thread-"))
                names.add(thread.getName());
        }
        return names;
    }

    static List<String> logLines() {
        return Arrays.asList(Frames.logLines());
    }

    static boolean classPresent(String name) {
        try {
            Class.forName(name);
            return true;
        } catch (ClassNotFoundException e) {
            return false;
        }
    }

    static void expectNoFrame(String when) {
        expectNoFrame(new Recorder.Values(), when);
        expectEquals(0x7FFF, Panel.integer("getMaxX"), "getMaxX " + when);
        expectEquals(0x7FFF, Panel.integer("getMaxY"), "getMaxY " + when);
    }

    static void expectNoFrame(Recorder.Values values, String when) {
        expectEquals(-1, values.vid, "getVid " + when);
        expectEquals(-1, values.pid, "getPid " + when);
        expectEquals(-1, values.touchMode, "getTouchMode " + when);
        expectEquals("", values.model, "getProductModel " + when);
        expectEquals("", values.url, "getURL " + when);
        expect(values.uniqueId == null, "getUniqueId is null " + when);
    }

    static void expectFrameValues(Recorder.Values values, int pid, String model, String url, byte[] uniqueId,
                                  String when) {
        expectEquals(Frames.VENDOR_ID, values.vid, "getVid " + when);
        expectEquals(pid, values.pid, "getPid " + when);
        expectEquals(0, values.touchMode, "getTouchMode " + when);
        expectEquals(model, values.model, "getProductModel " + when);
        expectEquals(url, values.url, "getURL " + when);
        expectEquals(Arrays.toString(uniqueId), Arrays.toString(values.uniqueId), "getUniqueId " + when);
    }

    /** Waits up to the deadline for the lines to be logged one after the other. */
    static void expectLogged(List<String> expected) throws InterruptedException {
        TestDeadline.waitFor(() -> Collections.indexOfSubList(logLines(), expected) >= 0);
        expect(Collections.indexOfSubList(logLines(), expected) >= 0, "log lines " + expected + " in " + logLines());
    }

    static void expect(boolean condition, String what) {
        if (!condition)
            throw new AssertionError(what);
    }

    static void expectEquals(Object expected, Object actual, String what) {
        if (!expected.equals(actual))
            throw new AssertionError(what + ": expected " + expected + ", got " + actual);
    }
}
