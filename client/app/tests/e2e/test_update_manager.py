"""Silent -manager runs over several registered products, from the answers to the run code."""

import os
import shutil
import subprocess
import unittest

from test_single_update import INSTALL, PUBLIC_KEY, script
from test_single_update import update as single_update
from veclient_run import RUN_TIMEOUT, VeclientTestCase, key_hashed, reply, test_deadline, veclient_command

KEY = "SECRETKEY1"
# Appends its update's code to installed.txt.
APPEND = script('echo "$1" >> "$HOME/installed.txt"')


def update(code, version, package="pkg.sh", update_type=1, **extra):
    """An update whose command gets its package and its code."""
    extra.setdefault("commandline", "[VE_FILE] [VE_UP_CODE]")
    return single_update(code, version, package, update_type, **extra)


def product(code, updates):
    return reply(match={"productCode": code}, product_code=code, updates=updates)


class ManagerRunCase(VeclientTestCase):
    """Helpers for silent -manager runs of one API key."""

    def register(self, *product_codes):
        for code in product_codes:
            self.assertEqual(self.veclient("-register", "-k", KEY, "-pc", code, "-v", "1.0"), 0)

    def run_manager(self, timeout=RUN_TIMEOUT):
        command = veclient_command("-manager", "-s", "-k", KEY, "-log", self.log, "-pk", PUBLIC_KEY,
                                   "-url", self.endpoint())
        return subprocess.run(command, env=self.env, cwd=self.work, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout).returncode

    def installed(self):
        path = os.path.join(self.env["HOME"], "installed.txt")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return f.read().split()

    def store_text(self):
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "Vellora", "Client.conf")) as f:
            return f.read()

    def download_directory(self):
        return os.path.join(self.env["TMPDIR"], "Vellora", key_hashed(KEY))


class UpdateManager(ManagerRunCase):
    def test_two_products_install_in_tree_order(self):
        self.register("P1", "P2")
        self.server.set_scenario({
            "replies": [product("P1", [update("U20", "2.0"), update("U15", "1.5")]),
                        product("P2", [update("T3", "3.0", package="frame.sh", update_type=2)])],
            "packages": {"pkg.sh": APPEND, "frame.sh": APPEND}})
        self.assertEqual(self.run_manager(), 0)
        self.assertEqual(self.installed(), ["U15", "U20", "T3"])
        store = self.store_text()
        for code in ("U15", "U20", "T3"):
            self.assertIn("Update\\%s\\Result=0\n" % code, store)
        # The type-2 update moved its own product on.
        self.assertIn("CurrentVersion\\P2\\Version\\Version=3.0\n", store)
        self.assertNotIn("CurrentVersion\\P1\\", store)

    def test_run_codes(self):
        self.register("P1", "P2")
        cases = [
            ("nothing offered", [], {}, 101),
            ("a failure stops the loop", [update("U15", "1.5")], {"pkg.sh": script("exit 3")}, 104),
            ("a crash stops the loop", [update("U15", "1.5")], {"pkg.sh": script("kill -SEGV $$")}, 104),
            ("command missing", [update("U15", "1.5", command="/nonexistent/installer")], {"pkg.sh": INSTALL}, 106),
            ("download error", [update("U15", "1.5")], {"pkg.sh": dict(APPEND, httpStatus=500)}, 107),
            ("bad signature", [update("U15", "1.5", signature="00" * 512)], {"pkg.sh": APPEND}, 116),
        ]
        for name, updates, packages, expected in cases:
            with self.subTest(name):
                packages = dict(packages, **{"frame.sh": APPEND})
                self.server.set_scenario({
                    "replies": [product("P1", updates),
                                product("P2", [update("T3", "3.0", package="frame.sh")] if updates else [])],
                    "packages": packages})
                self.assertEqual(self.run_manager(), expected)
                # The loop stopped before the second product's update.
                self.assertEqual(self.installed(), [])
                if os.path.isdir(self.download_directory()):
                    shutil.rmtree(self.download_directory())

    @unittest.skipUnless(os.geteuid() == 0, "a full file system in a private mount needs root")
    def test_installs_whose_records_cannot_be_written_end_with_1(self):
        copies = os.path.join(self.root, "copies")
        os.makedirs(copies)

        def copy_update(code):
            return {"title": "Copy %s" % code, "code": code, "type": 1, "command": "[VE_COPY_COMMAND]",
                    "commandline": "[VE_FILE] %s/%s" % (copies, code), "signature": None,
                    "target": {"code": "V2", "name": "2.0", "version": "2.0"}, "package": "pkg.sh"}

        # The settings on a small file system of their own, full but for the
        # store that registers P1.
        store = "[%s]\nRegistered\\P1\\Version=1.0\n" % key_hashed(KEY)
        full_settings = ["unshare", "-m", "sh", "-c",
                         'mount -t tmpfs -o size=64k none "$XDG_CONFIG_HOME" && mkdir "$XDG_CONFIG_HOME/Vellora" '
                         '&& printf "%s" "$1" > "$XDG_CONFIG_HOME/Vellora/Client.conf" '
                         '&& { cat /dev/zero > "$XDG_CONFIG_HOME/filler" 2>/dev/null; shift; exec "$@"; }',
                         "sh", store]
        cases = [
            # name, the run's mode, the updates offered
            ("the update manager over two copy updates", ["-manager"], ["C1", "C2"]),
            ("a single update", ["-update", "-pc", "P1", "-v", "1.0"], ["C1"]),
        ]
        for name, mode, codes in cases:
            with self.subTest(name):
                for entry in os.listdir(copies):
                    os.remove(os.path.join(copies, entry))
                if os.path.exists(self.log):
                    os.remove(self.log)
                self.server.set_scenario({"replies": [product("P1", [copy_update(code) for code in codes])],
                                          "packages": {"pkg.sh": APPEND}})
                command = veclient_command(*mode, "-s", "-k", KEY, "-log", self.log, "-pk", PUBLIC_KEY,
                                           "-url", self.endpoint())
                run = subprocess.run(full_settings + command, env=self.env, cwd=self.work,
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT)
                self.assertEqual(run.returncode, 1, run.stderr)
                # Every install was made, and the log says what was not recorded.
                self.assertEqual(sorted(os.listdir(copies)), codes)
                self.assertIn("LOG: ERROR: The settings store %s was not written:" % os.path.join(
                    self.env["XDG_CONFIG_HOME"], "Vellora", "Client.conf"), self.finished_log())


class ManyUpdates(ManagerRunCase):
    """Every update settles in the settings store: a long run, apart from the others."""

    def test_two_thousand_cached_copy_updates(self):
        count = 2000
        copies = os.path.join(self.root, "copies")
        os.makedirs(copies)
        updates = [{"title": "Copy %d" % i, "code": "C%04d" % i, "type": 1, "command": "[VE_COPY_COMMAND]",
                    "commandline": "[VE_FILE] %s/C%04d" % (copies, i), "signature": None,
                    "target": {"code": "V2", "name": "2.0", "version": "2.0"}, "package": "pkg.sh"}
                   for i in range(count)]
        self.server.set_scenario({"replies": [product("P1", updates)], "packages": {"pkg.sh": APPEND}})
        # An earlier run left the package in the download directory, recorded for every update.
        package = os.path.join(self.download_directory(), "pkg.sh")
        os.makedirs(self.download_directory(), mode=0o700)
        os.chmod(os.path.dirname(self.download_directory()), 0o700)
        with open(package, "w") as f:
            f.write(APPEND["content"])
        store = os.path.join(self.env["XDG_CONFIG_HOME"], "Vellora")
        os.makedirs(store)
        with open(os.path.join(store, "Client.conf"), "w") as f:
            f.write("[%s]\nRegistered\\P1\\Version=1.0\n" % key_hashed(KEY))
            f.writelines("Update\\C%04d\\File=%s\n" % (i, package) for i in range(count))

        self.assertEqual(self.run_manager(timeout=test_deadline(540)), 0)
        self.assertEqual(len(os.listdir(copies)), count)
        self.assertEqual([r for r in self.server.requests() if r["path"].startswith("/packages/")], [])


if __name__ == "__main__":
    unittest.main()
