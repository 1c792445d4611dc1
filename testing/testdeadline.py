"""The one deadline of every wait on a condition in the Python tests.

Generous on purpose: reaching it means the condition never came, not that the
machine was slow. VE_TEST_TIME_SCALE (a number above 0, default 1) stretches
it on a slower machine; testing/support/testdeadline.h reads the same variable.
"""

import os
import time


def time_scale():
    try:
        scale = float(os.environ.get("VE_TEST_TIME_SCALE", "1"))
    except ValueError:
        return 1.0
    return scale if scale > 0 else 1.0


def test_deadline(base=60.0):
    """base seconds (60 unless a caller needs more), stretched by VE_TEST_TIME_SCALE."""
    return base * time_scale()


def watchdog_seconds():
    """The watchdog time-out (-to) of every client run that is not about the
    watchdog: far above any run's work, so that only a run that never ends
    meets it. testing/support/testdeadline.h gives the C++ tests the same."""
    return round(test_deadline(300))


def run_limit():
    """Seconds a test lets a program run before it kills it: beyond the
    watchdog, so that a client run that never ends shows the watchdog's code."""
    return watchdog_seconds() + test_deadline()


def wait_for(condition, what, seconds=None, poll=0.02):
    """Polls condition every poll seconds until it holds; an AssertionError
    naming what when the deadline passes."""
    deadline = time.monotonic() + (test_deadline() if seconds is None else seconds)
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(poll)
