package touchbridge.harness;

import java.util.function.BooleanSupplier;

/**
 * The one deadline of every wait in the harness, as the native tests have it
 * (testing/support/testdeadline.h): 60 s, stretched by VE_TEST_TIME_SCALE.
 * Reaching it means the condition never came, not that the machine was slow.
 */
final class TestDeadline {
    private TestDeadline() {}

    static long nanos() {
        double scale = 1;
        try {
            scale = Double.parseDouble(System.getenv().getOrDefault("VE_TEST_TIME_SCALE", "1"));
        } catch (NumberFormatException notANumber) {
            // as unset
        }
        return (long) (60e9 * (scale > 0 ? scale : 1));
    }

    /** Polls the condition until it holds or the deadline has passed; whether it held. */
    static boolean waitFor(BooleanSupplier condition) throws InterruptedException {
        long end = System.nanoTime() + nanos();
        while (!condition.getAsBoolean()) {
            if (System.nanoTime() - end >= 0)
                return false;
            Thread.sleep(20);
        }
        return true;
    }
}
