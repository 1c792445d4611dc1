"""A silent -manager run ended by a signal while it installs: it ends through
its event loop. A signal the caller ignored stays ignored; only a repeat of a
signal cuts the end short."""

import os
import signal
import subprocess
import unittest

from test_single_update import script
from test_update_manager import APPEND, KEY, PUBLIC_KEY, ManagerRunCase, product, update
from veclient_run import key_hashed, reply, test_deadline, veclient_command, wait_for

PRODUCTS = ["P%02d" % i for i in range(1, 51)]
# The package of this product takes minutes to download in the first run, a
# byte at a time: the signal comes while the loop is at it.
HELD = "P10"


def copy_update(code, copies):
    """A type-2 copy update of the product to 2.0, into copies/code."""
    return {"title": "Copy " + code, "code": "U" + code, "type": 2, "command": "[VE_COPY_COMMAND]",
            "commandline": "[VE_FILE] %s/%s" % (copies, code), "signature": None,
            "target": {"code": "V2", "name": "2.0", "version": "2.0"}, "package": "pkg%s.sh" % code}


def start_manager(case, ignoring=None):
    """A silent -manager run of the case's key in the background; started
    with the signal named ignoring set to ignored, as nohup or a shell does."""
    command = veclient_command("-manager", "-s", "-k", KEY, "-log", case.log, "-pk", PUBLIC_KEY,
                               "-url", case.endpoint())
    if ignoring:
        command = ["sh", "-c", "trap '' %s; exec \"$@\"" % ignoring.name[3:], "sh", *command]
    run = subprocess.Popen(command, env=case.env, cwd=case.work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    case.addCleanup(run.kill)
    return run


def write_store(case, products):
    """The store of the case's key, with products registered at 1.0."""
    store = os.path.join(case.env["XDG_CONFIG_HOME"], "Vellora")
    os.makedirs(store, exist_ok=True)
    with open(os.path.join(store, "Client.conf"), "w") as f:
        f.write("[%s]\n" % key_hashed(KEY))
        f.writelines("Registered\\%s\\Version=1.0\n" % code for code in products)


class SignalEnd(ManagerRunCase):
    def setUp(self):
        super().setUp()
        self.copies = os.path.join(self.root, "copies")
        os.makedirs(self.copies)
        write_store(self, PRODUCTS)

    def scenario(self, held):
        """Each product offers its update at 1.0 and nothing once at 2.0."""
        packages = {"pkg%s.sh" % code: dict(APPEND) for code in PRODUCTS}
        if held:
            packages["pkg%s.sh" % HELD]["slow"] = {"chunkBytes": 1, "intervalSeconds": 10}
        replies = [product(code, [copy_update(code, self.copies)]) for code in PRODUCTS]
        for document in replies:
            document["match"]["productVersion"] = "1.0"
        replies += [reply(match={"productCode": code, "productVersion": "2.0"}, product_code=code)
                    for code in PRODUCTS]
        return {"replies": replies, "packages": packages}

    def copied(self):
        return {name: os.stat(os.path.join(self.copies, name)).st_ino for name in os.listdir(self.copies)}

    def test_sigterm_while_installing_ends_143_keeps_every_record_and_frees_the_segment(self):
        self.assert_orderly_end(signal.SIGTERM)

    def test_sighup_ends_129_the_same_way(self):
        self.assert_orderly_end(signal.SIGHUP)

    def test_sigint_ends_130_the_same_way(self):
        self.assert_orderly_end(signal.SIGINT)

    def test_sigterm_then_sighup_as_a_session_end_sends_them_ends_143_the_same_way(self):
        self.assert_orderly_end(signal.SIGTERM, signal.SIGHUP)

    def test_a_signal_after_the_last_line_changes_nothing(self):
        # The process still takes down its windows and Qt after the last
        # line; a signal meanwhile must not end it with another code.
        rows = [("TERM in the install loop, then HUP", ["P09", HELD], signal.SIGTERM, signal.SIGHUP, 143),
                ("TERM in the install loop, then TERM again", ["P09", HELD], signal.SIGTERM, signal.SIGTERM, 143),
                ("a lone INT after a success", ["P01"], None, signal.SIGINT, 0)]
        for name, products, first, after, code in rows:
            for attempt in range(10):
                with self.subTest(name, attempt=attempt):
                    self.assert_unchanged_after_the_last_line(products, first, after, code)

    def assert_unchanged_after_the_last_line(self, products, first, after, code):
        if os.path.exists(self.log):
            os.remove(self.log)
        write_store(self, products)
        self.server.set_scenario(self.scenario(held=HELD in products))
        held_downloads = self.held_downloads()
        run = start_manager(self)
        if first:
            wait_for(lambda: self.held_downloads() > held_downloads, "the held package's download")
            run.send_signal(first)
        wait_for(lambda: "LOG: veclient finished with" in self.log_text() or run.poll() is not None,
                 "the run's last line", poll=0.001)
        run.send_signal(after)
        self.assertEqual(run.wait(timeout=test_deadline()), code)
        self.assertRegex(self.finished_log(), r"\(%d\) \n$" % code)

    def held_downloads(self):
        return sum(r["path"] == "/packages/pkg%s.sh" % HELD for r in self.server.requests())

    def assert_orderly_end(self, first, *later):
        """The signals end the run with the first one's code, every finished
        install recorded and the segment freed; the next run installs the
        rest and nothing twice. A later signal is sent once the first is
        logged: two pending at once arrive lowest number first. (Whether it
        comes before the run's last line is the machine's timing; that it is
        logged is shown where it must wait: SignalDuringACommand.)"""
        self.server.set_scenario(self.scenario(held=True))
        run = start_manager(self)
        before_held = PRODUCTS[:PRODUCTS.index(HELD)]
        wait_for(lambda: sorted(os.listdir(self.copies)) == before_held, "the updates before the held one")
        wait_for(lambda: self.held_downloads() > 0, "the held package's download")
        run.send_signal(first)
        if later:
            wait_for(lambda: "LOG: veclient ended by signal %d \n" % first in self.log_text(),
                     "the first signal's log line")
        for number in later:
            run.send_signal(number)
        self.assertEqual(run.wait(timeout=test_deadline()), 128 + first)

        self.assertIn("LOG: veclient ended by signal %d \n" % first, self.finished_log())
        self.assertIsNone(self.guard_byte(KEY))
        store = self.store_text()
        for code in before_held:
            self.assertIn("Update\\U%s\\Result=0\n" % code, store)
            self.assertIn("CurrentVersion\\%s\\Version\\Version=2.0\n" % code, store)
        first_copies = self.copied()

        # The next run installs the rest, and nothing of the first run again.
        self.server.set_scenario(self.scenario(held=False))
        self.assertEqual(self.run_manager(timeout=test_deadline()), 0)
        copies = self.copied()
        self.assertEqual(sorted(copies), PRODUCTS)
        self.assertEqual({code: copies[code] for code in first_copies}, first_copies)


ENDING_ALREADY = "LOG: veclient is ending already; signal %d does not cut the end short \n"

# Says it has started, waits for the test's word, then installs.
HELD_INSTALL = script('touch "$HOME/started"; while [ ! -e "$HOME/release" ]; do sleep 0.02; done; '
                      'echo "$1" >> "$HOME/installed.txt"')


class SignalDuringACommand(ManagerRunCase):
    """The signal comes while an install command runs."""

    def setUp(self):
        super().setUp()
        self.register("P1")
        self.server.set_scenario({"replies": [product("P1", [update("U1", "2.0", package="held.sh")])],
                                  "packages": {"held.sh": HELD_INSTALL}})
        self.run = start_manager(self)
        self.addCleanup(self.release)
        wait_for(lambda: os.path.exists(os.path.join(self.env["HOME"], "started")), "the install command")
        self.run.send_signal(signal.SIGTERM)
        wait_for(lambda: "LOG: veclient ended by signal 15 \n" in self.log_text(), "the signal's log line")

    def release(self):
        open(os.path.join(self.env["HOME"], "release"), "w").close()

    def test_the_command_is_left_to_finish_and_recorded(self):
        # The command cannot end before its word, nor can the run before the command.
        self.assertIsNone(self.run.poll())
        self.release()
        self.assertEqual(self.run.wait(timeout=test_deadline()), 128 + signal.SIGTERM)
        self.assertEqual(self.installed(), ["U1"])
        self.assertIn("Update\\U1\\Result=0\n", self.store_text())
        self.finished_log()

    def test_a_different_signal_is_logged_and_the_command_still_recorded(self):
        # As a session's end sends it after SIGTERM.
        self.run.send_signal(signal.SIGHUP)
        self.release()
        self.assertEqual(self.run.wait(timeout=test_deadline()), 128 + signal.SIGTERM)
        self.assertEqual(self.installed(), ["U1"])
        self.assertIn("Update\\U1\\Result=0\n", self.store_text())
        self.assertIsNone(self.guard_byte(KEY))
        self.assertIn(ENDING_ALREADY % signal.SIGHUP, self.finished_log())

    def test_a_second_signal_ends_at_once(self):
        self.run.send_signal(signal.SIGTERM)
        self.assertEqual(self.run.wait(timeout=test_deadline()), -signal.SIGTERM)
        self.assertEqual(self.installed(), [])


class IgnoredSignal(ManagerRunCase):
    """A signal that the caller set to ignored comes while an install command runs."""

    def setUp(self):
        super().setUp()
        self.register("P1")
        self.server.set_scenario({"replies": [product("P1", [update("U15", "1.5", package="held.sh"),
                                                             update("U20", "2.0", package="held.sh")])],
                                  "packages": {"held.sh": HELD_INSTALL}})
        self.addCleanup(self.release)

    def release(self):
        open(os.path.join(self.env["HOME"], "release"), "w").close()

    def assert_left_ignored(self, number):
        run = start_manager(self, ignoring=number)
        wait_for(lambda: os.path.exists(os.path.join(self.env["HOME"], "started")), "the install command")
        run.send_signal(number)
        self.release()
        self.assertEqual(run.wait(timeout=test_deadline()), 0)
        self.assertEqual(self.installed(), ["U15", "U20"])
        self.assertNotIn("ended by signal", self.finished_log())

    def test_a_hangup_under_nohup_lets_every_install_finish(self):
        self.assert_left_ignored(signal.SIGHUP)

    def test_an_interrupt_of_a_background_job_lets_every_install_finish(self):
        self.assert_left_ignored(signal.SIGINT)


def segments_made_by(pid):
    """The System V shared memory segments that process pid made, as the
    kernel lists them: read at once, unlike a probe that has to start."""
    with open("/proc/sysvipc/shm") as f:
        rows = [line.split() for line in f.readlines()[1:]]
    return [row for row in rows if int(row[4]) == pid]  # the creator's pid


class SignalAsTheGuardIsTaken(ManagerRunCase):
    """SIGTERM the moment the single-instance segment appears, while the run
    reads a large store: the run ends through its end and frees the segment."""

    RUNS = 5
    PRODUCTS = ["Q%04d" % i for i in range(3000)]

    def test_no_segment_is_left(self):
        write_store(self, self.PRODUCTS)
        # Answered after the signal, if ever: the run is in its loop when it comes.
        self.server.set_scenario({"replies": [reply(delaySeconds=60)]})
        for attempt in range(self.RUNS):
            with self.subTest(attempt=attempt):
                run = start_manager(self)
                wait_for(lambda: segments_made_by(run.pid) or run.poll() is not None, "the segment", poll=0.001)
                run.send_signal(signal.SIGTERM)
                self.assertEqual(run.wait(timeout=test_deadline()), 128 + signal.SIGTERM)
                self.assertIsNone(self.guard_byte(KEY))


if __name__ == "__main__":
    unittest.main()
