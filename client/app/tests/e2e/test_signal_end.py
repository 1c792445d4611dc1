"""A silent -manager run ended by SIGTERM while it installs: it ends through its event loop."""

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


def start_manager(case):
    """A silent -manager run of the case's key in the background."""
    run = subprocess.Popen(veclient_command("-manager", "-s", "-k", KEY, "-log", case.log, "-pk", PUBLIC_KEY,
                                            "-url", case.endpoint()), env=case.env, cwd=case.work,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    case.addCleanup(run.kill)
    return run


class SignalEnd(ManagerRunCase):
    def setUp(self):
        super().setUp()
        self.copies = os.path.join(self.root, "copies")
        os.makedirs(self.copies)
        store = os.path.join(self.env["XDG_CONFIG_HOME"], "Vellora")
        os.makedirs(store)
        with open(os.path.join(store, "Client.conf"), "w") as f:
            f.write("[%s]\n" % key_hashed(KEY))
            f.writelines("Registered\\%s\\Version=1.0\n" % code for code in PRODUCTS)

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
        self.server.set_scenario(self.scenario(held=True))
        run = start_manager(self)
        before_held = PRODUCTS[:PRODUCTS.index(HELD)]
        wait_for(lambda: sorted(os.listdir(self.copies)) == before_held, "the updates before the held one")
        wait_for(lambda: any(r["path"] == "/packages/pkg%s.sh" % HELD for r in self.server.requests()),
                 "the held package's download")
        run.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait(timeout=test_deadline()), 128 + signal.SIGTERM)

        log = self.finished_log()
        self.assertIn("LOG: veclient ended by signal 15 \n", log)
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

    def test_a_second_signal_ends_at_once(self):
        self.run.send_signal(signal.SIGTERM)
        self.assertEqual(self.run.wait(timeout=test_deadline()), -signal.SIGTERM)
        self.assertEqual(self.installed(), [])


if __name__ == "__main__":
    unittest.main()
