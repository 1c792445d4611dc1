"""-messages runs: the server's messages in the viewer, and what the user did with them."""

import os
import subprocess
import unittest

from display import PrivateDisplay
from veclient_run import MESSAGE, VeclientTestCase, reply, test_deadline, veclient_command, wait_for

KEY = "SECRETKEY1"
VIEWER_TITLE = "^Pen Tablet - Message$"


def processes_with_argument(argument, root):
    """The pids of the processes of this test whose command line holds argument."""
    pids = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                words = f.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        if argument in words and any(root in word for word in words):
            pids.append(int(entry))
    return pids


class Messages(VeclientTestCase):
    def messages_run(self, *arguments):
        return self.veclient("-messages", "-k", KEY, "-pc", "P1", "-v", "1.0", "-log", self.log,
                             "-url", self.endpoint(), *arguments)

    def test_nothing_to_show_ends_with_101_without_a_window(self):
        self.server.set_scenario({"replies": [reply()]})
        self.assertEqual(self.messages_run(), 101)
        self.assertTrue(self.log_text().endswith("LOG: veclient finished with:  No Updates/Messages available (101) \n"))

    def test_the_enforced_message_run_of_an_update_run_waits_in_the_viewer(self):
        self.server.set_scenario({"replies": [reply(messages=[MESSAGE])]})
        self.assertEqual(self.veclient("-update", "-s", "-em", "-k", KEY, "-pc", "P1", "-v", "1.0",
                                       "-url", self.endpoint()), 101)
        wait_for(lambda: len(self.server.requests()) == 2, "the message run's request")
        children = processes_with_argument("-messages", self.root)
        self.assertEqual(len(children), 1)
        # It shows the message and waits for the user; the test's cleanup ends it.
        with self.assertRaises(subprocess.TimeoutExpired):
            subprocess.run(["tail", "--pid=%d" % children[0], "-f", "/dev/null"], timeout=2)


class MessagesOnScreen(VeclientTestCase):
    def setUp(self):
        super().setUp()
        self.display = PrivateDisplay().__enter__()
        self.addCleanup(self.display.__exit__)
        self.server.set_scenario({"replies": [reply(messages=[MESSAGE])]})

    def start(self):
        process = subprocess.Popen(veclient_command("-messages", "-k", KEY, "-pc", "P1", "-v", "1.0", "-log", self.log,
                                                    "-url", self.endpoint()),
                                   env=self.display.environment(self.env), cwd=self.work, stdin=subprocess.DEVNULL)
        return process, self.display.shown_window(VIEWER_TITLE)

    def test_escape_puts_off_and_reading_records_the_message(self):
        run, window = self.start()
        self.display.xdotool("key", "--window", window, "Escape")
        self.assertEqual(run.wait(timeout=test_deadline()), 103)

        run, window = self.start()
        height = self.display.geometry(window)[3]
        # "Mark as read and close" stands at the bottom left.
        self.display.xdotool("mousemove", "--window", window, "40", str(height - 25), "click", "1")
        self.assertEqual(run.wait(timeout=test_deadline()), 0)

        self.assertEqual(self.veclient("-messages", "-k", KEY, "-pc", "P1", "-v", "1.0", "-url", self.endpoint()),
                         101)


if __name__ == "__main__":
    unittest.main()
