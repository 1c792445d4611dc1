"""-update, -download and -execute runs from the answer to the run code."""

import configparser
import os
import shutil
import stat
import subprocess
import unittest

from veclient_run import RUN_TIMEOUT, VeclientTestCase, key_hashed, reply, veclient_command

PUBLIC_KEY = os.environ["SIGNING_PUBLIC_KEY"]
KEY = "SECRETKEY1"


def script(body):
    return {"content": "#!/bin/sh\n" + body + "\n"}


def update(code="U20", version="2.0", package="pkg.sh", update_type=2, **extra):
    entry = {"title": "Pen " + version, "code": code, "type": update_type, "command": "/bin/sh",
             "commandline": "[VE_FILE] [VE_UP_TARGETVERSION]",
             "target": {"code": "V" + version, "name": "Pen " + version, "version": version},
             "package": package}
    entry.update(extra)
    return entry


INSTALL = script('echo "installed $1" > "$HOME/installed.txt"')
# Adds a line for each install, so that a second one shows.
APPEND_INSTALL = script('echo "installed $1" >> "$HOME/installed.txt"')


class UpdateRunCase(VeclientTestCase):
    """Helpers for runs that install what the server offers."""

    def run_mode(self, mode, *arguments, silent=True, env=None):
        command = veclient_command(mode, "-k", KEY, "-pc", "P1", "-v", "1.0", "-log", self.log, "-pk", PUBLIC_KEY,
                                   "-url", self.endpoint(), *arguments)
        if silent:
            command.append("-s")
        return subprocess.run(command, env=env or self.env, cwd=self.work, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=RUN_TIMEOUT).returncode

    def serve(self, updates, packages):
        self.server.set_scenario({"replies": [reply(updates=updates)], "packages": packages})

    def download_directory(self):
        return os.path.join(self.env["TMPDIR"], "Vellora", key_hashed(KEY))

    def installed(self):
        path = os.path.join(self.env["HOME"], "installed.txt")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read().strip()

    def store(self):
        store = configparser.ConfigParser(interpolation=None)
        store.optionxform = str
        store.read(os.path.join(self.env["XDG_CONFIG_HOME"], "Vellora", "Client.conf"))
        return store[key_hashed(KEY)] if store.has_section(key_hashed(KEY)) else {}

    def package_requests(self):
        return [r for r in self.server.requests() if r["path"].startswith("/packages/")]


class SingleUpdate(UpdateRunCase):
    def test_run_codes(self):
        cases = [
            ("nothing offered", [], {}, 101),
            ("install fails", [update()], {"pkg.sh": script("exit 3")}, 104),
            ("install crashes", [update()], {"pkg.sh": script("kill -SEGV $$")}, 105),
            ("command missing", [update(command="/nonexistent/installer")], {"pkg.sh": INSTALL}, 106),
            ("bad signature", [update(signature="00" * 512)], {"pkg.sh": INSTALL}, 116),
        ]
        for name, updates, packages, expected in cases:
            with self.subTest(name):
                self.serve(updates, packages)
                self.assertEqual(self.run_mode("-update"), expected)
                for entry in os.listdir(self.download_directory()) if os.path.isdir(self.download_directory()) \
                        else []:
                    os.remove(os.path.join(self.download_directory(), entry))
        self.assertIsNone(self.installed())

    def test_a_package_failing_its_checksum_is_not_kept(self):
        self.serve([update()], {"pkg.sh": dict(INSTALL, faults=["tampered-body"])})
        self.assertEqual(self.run_mode("-update"), 107)
        self.assertFalse(os.path.exists(os.path.join(self.download_directory(), "pkg.sh")))
        self.assertIn("LOG: Download failed:  Invalid checksum.", self.log_text())

    def test_success_records_the_result_and_the_new_version(self):
        self.serve([update()], {"pkg.sh": INSTALL})
        self.assertEqual(self.run_mode("-update"), 0)
        self.assertEqual(self.installed(), "installed 2.0")
        store = self.store()
        self.assertEqual(store.get("Update\\U20\\Result"), "0")
        self.assertEqual(store.get("CurrentVersion\\P1\\Version\\Version"), "2.0")

        self.server.clear_requests()
        self.serve([], {})
        self.assertEqual(self.run_mode("-update"), 101)
        (request,) = self.server.requests()
        self.assertEqual(dict(request["queryItems"])["productVersion"], "2.0")

    def test_download_then_execute(self):
        self.serve([], {})
        self.assertEqual(self.run_mode("-execute"), 101)  # nothing offered yet
        self.serve([update()], {"pkg.sh": INSTALL})
        self.assertEqual(self.run_mode("-execute"), 109)
        self.assertEqual(self.run_mode("-download"), 0)
        self.assertIsNone(self.installed())
        self.assertTrue(os.path.exists(os.path.join(self.download_directory(), "pkg.sh")))
        self.server.clear_requests()
        self.assertEqual(self.run_mode("-execute"), 0)
        self.assertEqual(self.installed(), "installed 2.0")
        self.assertEqual(self.package_requests(), [])

    def test_the_recorded_package_is_installed_when_the_temporary_folder_changes(self):
        self.serve([update()], {"pkg.sh": APPEND_INSTALL})
        self.assertEqual(self.run_mode("-download"), 0)
        elsewhere = os.path.join(self.root, "another-tmp")
        os.makedirs(elsewhere, mode=0o700)
        self.server.clear_requests()
        self.assertEqual(self.run_mode("-execute", env=dict(self.env, TMPDIR=elsewhere)), 0)
        self.assertEqual(self.installed(), "installed 2.0")
        self.assertEqual(self.package_requests(), [])
        self.assertEqual(self.store()["Update\\U20\\File"], os.path.join(self.download_directory(), "pkg.sh"))

    def test_a_recorded_package_that_is_gone_is_named_by_execute_and_downloaded_again_by_update(self):
        self.serve([update()], {"pkg.sh": APPEND_INSTALL})
        self.assertEqual(self.run_mode("-download"), 0)
        package = os.path.join(self.download_directory(), "pkg.sh")
        os.remove(package)
        self.assertEqual(self.run_mode("-execute"), 109)
        self.assertIn("LOG: The downloaded package is missing: %s \n" % package, self.log_text())
        self.server.clear_requests()
        self.assertEqual(self.run_mode("-update"), 0)
        self.assertEqual(self.installed(), "installed 2.0")
        self.assertEqual(len(self.package_requests()), 1)

    def test_the_users_own_download_folders_open_to_others_are_closed_and_used(self):
        self.serve([update()], {"pkg.sh": APPEND_INSTALL})
        shared = os.path.dirname(self.download_directory())
        # Made by a tool's plain mkdir, and the runs too, under umask 002.
        cases = [
            ("the shared folder open to its group", {shared: 0o775}),
            ("both folders open to their group", {shared: 0o775, self.download_directory(): 0o775}),
            ("both folders open to all", {shared: 0o777, self.download_directory(): 0o777}),
        ]
        mask = os.umask(0o002)
        self.addCleanup(os.umask, mask)
        for name, folders in cases:
            with self.subTest(name):
                shutil.rmtree(shared, ignore_errors=True)
                for folder, mode in folders.items():
                    os.mkdir(folder)
                    os.chmod(folder, mode)
                self.assertEqual(self.run_mode("-update"), 0)
                self.assertEqual(self.installed(), "installed 2.0")
                os.remove(os.path.join(self.env["HOME"], "installed.txt"))
                for folder in (shared, self.download_directory()):
                    self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
                self.assertTrue(os.path.exists(os.path.join(self.download_directory(), "pkg.sh")))

    def test_a_package_changed_on_disk_is_not_run_and_goes(self):
        self.serve([update()], {"pkg.sh": INSTALL})
        self.assertEqual(self.run_mode("-download"), 0)
        package = os.path.join(self.download_directory(), "pkg.sh")
        with open(package, "a") as f:
            f.write("echo changed\n")
        self.assertEqual(self.run_mode("-execute"), 115)
        self.assertFalse(os.path.exists(package))
        self.assertIsNone(self.installed())

    def test_the_newest_update_is_chosen_unless_ignored(self):
        updates = [update(code="U15", version="1.5"), update(code="U20", version="2.0")]
        packages = {"pkg.sh": INSTALL}
        ignore = "[%s]\nUpdate\\U20\\Ignore=true\n" % key_hashed(KEY)
        os.makedirs(os.path.join(self.env["XDG_CONFIG_HOME"], "Vellora"))
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "Vellora", "Client.conf"), "w") as f:
            f.write(ignore)
        self.serve(updates, packages)
        self.assertEqual(self.run_mode("-update"), 101)
        self.assertEqual(self.package_requests(), [])

        self.serve([updates[0], dict(updates[1], mandatory=True)], packages)
        self.assertEqual(self.run_mode("-update"), 0)
        self.assertEqual(self.installed(), "installed 2.0")


class Hardening(UpdateRunCase):
    def test_the_log_shows_where_secrets_come_from_not_the_secrets(self):
        account = os.path.join(self.work, "account.ini")
        with open(account, "w") as f:
            f.write("[Auth]\ntoken=tk-settings\n")
        record = script('printf "%s|" "$@" > "$HOME/arguments.txt"')
        line = ("[VE_FILE] --env=[VE_E2E_SECRET] [INI@%s:Auth/token] https://user:pw-url@dl.example/a?q=tk-query"
                % account)
        self.serve([update(commandline=line)], {"pkg.sh": record})
        env = dict(self.env, VE_E2E_SECRET="pw-environment")
        self.assertEqual(self.run_mode("-update", env=env), 0)

        with open(os.path.join(self.env["HOME"], "arguments.txt")) as f:
            self.assertEqual(f.read(), "--env=pw-environment|tk-settings|https://user:pw-url@dl.example/a?q=tk-query|")
        self.assertIn("LOG: commandline (without quotes): %s --env=[VE_E2E_SECRET] [INI@%s:Auth/token] "
                      "https://dl.example/a \n" % (os.path.join(self.download_directory(), "pkg.sh"), account),
                      self.log_text())
        self.assertNoSecretLogged("pw-environment", "tk-settings", "pw-url", "tk-query")
        self.assertEqual(stat.S_IMODE(os.stat(self.log).st_mode), 0o600)

    def test_a_key_file_that_cannot_be_read_is_named_in_the_log(self):
        self.serve([update()], {"pkg.sh": INSTALL})
        missing = os.path.join(self.work, "missing.pem")
        self.assertEqual(self.run_mode("-update", "-pk", missing), 116)
        self.assertIn("LOG: ERROR: Public key file %s cannot be used: No such file or directory \n" % missing,
                      self.log_text())
        self.assertIsNone(self.installed())

    @unittest.skipUnless(os.geteuid() == 0, "a folder of another user needs root")
    def test_another_users_folder_does_not_stop_downloads(self):
        foreign = os.path.join(self.env["TMPDIR"], "Vellora")
        os.makedirs(foreign, mode=0o755)
        os.chown(foreign, 65534, 65534)
        self.serve([update()], {"pkg.sh": INSTALL})
        self.assertEqual(self.run_mode("-update"), 0)
        self.assertEqual(self.installed(), "installed 2.0")
        own = os.path.join(self.env["TMPDIR"], "Vellora-%d" % os.geteuid(), key_hashed(KEY))
        self.assertTrue(os.path.exists(os.path.join(own, "pkg.sh")))
        self.assertEqual(os.listdir(foreign), [])

    @unittest.skipUnless(os.geteuid() == 0, "folders of another user need root")
    def test_a_download_past_a_neighbours_folders_is_installed_from_the_users_own(self):
        # The neighbour made both shared folders first, open to all.
        planted = [os.path.join(self.env["TMPDIR"], name) for name in ("Vellora", "Vellora-%d" % os.geteuid())]
        for folder in planted:
            os.makedirs(folder)
            os.chown(folder, 65534, 65534)
            os.chmod(folder, 0o777)
        env = dict(self.env)
        env.pop("XDG_CACHE_HOME", None)
        self.serve([update()], {"pkg.sh": APPEND_INSTALL})
        self.assertEqual(self.run_mode("-download", env=env), 0)
        self.server.clear_requests()
        self.assertEqual(self.run_mode("-execute", env=env), 0)
        self.assertEqual(self.installed(), "installed 2.0")
        self.assertEqual(self.package_requests(), [])
        own = os.path.join(self.env["HOME"], ".cache", "Vellora", key_hashed(KEY))
        self.assertTrue(os.path.exists(os.path.join(own, "pkg.sh")))
        # No folder of a single run is left behind.
        fresh = "Vellora-%d-" % os.geteuid()
        self.assertEqual([name for name in os.listdir(self.env["TMPDIR"]) if name.startswith(fresh)], [])
        for folder in planted:
            self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main()
