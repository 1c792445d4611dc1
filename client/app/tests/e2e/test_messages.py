"""-messages runs: the server's messages in the viewer, and what the user did with them."""

import os
import subprocess
import unittest

from display import PrivateDisplay
from veclient_run import MESSAGE, VeclientTestCase, reply, test_deadline, veclient_command, wait_for

KEY = "SECRETKEY1"
VIEWER_TITLE = "^Pen Tablet - Message$"
# How long the user of the enforced message run takes to answer: longer than
# the few seconds in which a viewer on a timer of its own would have gone.
VIEWER_PATIENCE_SECONDS = 10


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


def seconds_running(pid):
    """How long the process has run, by the kernel's clock since boot; None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            started_ticks = int(f.read().rpartition(")")[2].split()[19])
    except FileNotFoundError:
        return None
    with open("/proc/uptime") as f:
        uptime = float(f.read().split()[0])
    return uptime - started_ticks / os.sysconf("SC_CLK_TCK")


class Messages(VeclientTestCase):
    def messages_run(self, *arguments):
        return self.veclient("-messages", "-k", KEY, "-pc", "P1", "-v", "1.0", "-log", self.log,
                             "-url", self.endpoint(), *arguments)

    def test_nothing_to_show_ends_with_101_without_a_window(self):
        self.server.set_scenario({"replies": [reply()]})
        self.assertEqual(self.messages_run(), 101)
        self.assertTrue(self.log_text().endswith("LOG: veclient finished with:  No Updates/Messages available (101) \n"))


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

    def mark_read_and_close(self, window):
        # "Mark as read and close" stands at the bottom left.
        height = self.display.geometry(window)[3]
        self.display.xdotool("mousemove", "--window", window, "40", str(height - 25), "click", "1")

    def test_the_enforced_message_run_of_an_update_run_waits_in_the_viewer(self):
        self.env = self.display.environment(self.env)
        self.assertEqual(self.veclient("-update", "-s", "-em", "-k", KEY, "-pc", "P1", "-v", "1.0", "-log", self.log,
                                       "-url", self.endpoint()), 101)
        window = self.display.shown_window(VIEWER_TITLE)
        children = processes_with_argument("-messages", self.root)
        self.assertEqual(len(children), 1)
        # The update run has ended; the message run waits for the user, however
        # long the user takes, and ends with the code of what the user did.
        def answered_late():
            running = seconds_running(children[0])
            return running is None or running > VIEWER_PATIENCE_SECONDS

        wait_for(answered_late, "a user who takes a while")
        self.assertIsNotNone(seconds_running(children[0]), "the message run ended without the user")
        self.assertEqual(self.display.xdotool("search", "--onlyvisible", "--name", VIEWER_TITLE).stdout.split(),
                         [window])
        self.assertEqual(self.log_text().count("LOG: veclient finished with:  "), 1)
        self.mark_read_and_close(window)
        wait_for(lambda: self.log_text().count("LOG: veclient finished with:  ") == 2, "the end of the message run")
        self.assertTrue(self.log_text().endswith("LOG: veclient finished with:  Success (0) \n"))
        self.assertEqual(self.veclient("-messages", "-k", KEY, "-pc", "P1", "-v", "1.0", "-url", self.endpoint()),
                         101)

    def test_escape_puts_off_and_reading_records_the_message(self):
        run, window = self.start()
        self.display.xdotool("key", "--window", window, "Escape")
        self.assertEqual(run.wait(timeout=test_deadline()), 103)
        # The X server drops an ended run's window when it sees the connection
        # close: until then, a search would find it instead of the next one's.
        wait_for(lambda: self.display.geometry(window) is None, "the first viewer's window gone")

        run, window = self.start()
        self.mark_read_and_close(window)
        self.assertEqual(run.wait(timeout=test_deadline()), 0)

        self.assertEqual(self.veclient("-messages", "-k", KEY, "-pc", "P1", "-v", "1.0", "-url", self.endpoint()),
                         101)


if __name__ == "__main__":
    unittest.main()
