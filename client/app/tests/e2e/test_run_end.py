"""The end of a run: the last log line, the -exec command and the enforced message run."""

import ctypes
import os
import stat
import unittest

from veclient_run import MESSAGE, UPDATE, VeclientTestCase, key_hashed, reply, wait_for


PR_SET_CHILD_SUBREAPER = 36


def adopt_detached_runs():
    """Makes this process the parent of what the runs start detached, so that
    a run's whole process tree can be waited for."""
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def reap_children_but(kept_pid):
    """Reaps the children that have ended; true when none but kept_pid is left."""
    left = False
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == kept_pid:
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        if parent != os.getpid():
            continue
        try:
            if os.waitpid(int(entry), os.WNOHANG) == (0, 0):
                left = True
        except ChildProcessError:
            pass
    return not left


def message_runs(temporary_directory):
    """The arguments of every running message run whose parameter file lies in temporary_directory."""
    runs = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                arguments = f.read().decode(errors="replace").split("\0")[:-1]
        except OSError:
            continue
        if "-messages" in arguments and any(a.startswith(temporary_directory) for a in arguments):
            runs.append(arguments)
    return runs


class LastLogLine(VeclientTestCase):
    def test_the_last_line_names_the_run_code(self):
        for scenario_reply, expected in ((reply(), "Success (0)"), (reply(updates=[UPDATE]), "Unknown error (1)"),
                                         (reply(status=4), "Vellora API returned error (111)")):
            with self.subTest(expected):
                self.server.set_scenario({"replies": [scenario_reply]})
                self.check()
                self.assertTrue(self.log_text().endswith("LOG: veclient finished with:  %s \n" % expected),
                                self.log_text())

    def test_wrong_parameters_still_reach_the_end_of_the_run(self):
        self.assertEqual(self.veclient("-k", "K", "-update", "-log", self.log), 102)
        self.assertEqual(self.log_text(), "LOG: veclient finished with:  Wrong parameter passed (102) \n")


class ExecCommand(VeclientTestCase):
    def setUp(self):
        super().setUp()
        self.recorder = os.path.join(self.work, "record.sh")
        self.record = os.path.join(self.work, "record.txt")
        with open(self.recorder, "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf "[%%s]" "$a"; done > "%s.part"\nmv "%s.part" "%s"\n'
                    % (self.record, self.record, self.record))
        os.chmod(self.recorder, 0o755)

    def recorded(self):
        wait_for(lambda: os.path.exists(self.record), "the -exec command")
        with open(self.record) as f:
            text = f.read()
        os.remove(self.record)
        return text

    def test_codes_and_versions_reach_the_command_as_arguments(self):
        template = self.recorder + " code=[VE_ERRORCODE] [VE_VERSION] \"[VE_VERSION] quoted\""
        self.server.set_scenario({"replies": [reply(updates=[UPDATE])]})
        self.assertEqual(self.veclient("-check", "-s", "-k", "K", "-pc", "P1", "-v", "1.0 beta; rm -rf x",
                                       "-url", self.endpoint(), "-exec", template), 1)
        self.assertEqual(self.recorded(), "[code=1][1.0 beta; rm -rf x][1.0 beta; rm -rf x quoted]")

        self.assertEqual(self.veclient("-k", "K", "-exec", template), 110)
        self.assertEqual(self.recorded(), "[code=110][-][- quoted]")

        self.assertEqual(self.veclient("-k", "K", "-update", "-exec", template), 102)
        self.assertEqual(self.recorded(), "[code=102][-][- quoted]")

    def test_a_silent_run_logs_a_command_that_cannot_start(self):
        self.server.set_scenario({"replies": [reply()]})
        self.assertEqual(self.check("-exec", "/nonexistent/tool [VE_ERRORCODE]"), 0)
        self.assertIn("LOG: Unable to launch '/nonexistent/tool 0' \n", self.log_text())
        self.assertTrue(self.log_text().endswith("LOG: veclient finished with:  Success (0) \n"))


class EnforcedMessages(VeclientTestCase):
    def test_a_single_mode_run_starts_a_message_run(self):
        self.server.set_scenario({"replies": [reply(messages=[MESSAGE])]})
        self.assertEqual(self.check("-em"), 2)
        wait_for(lambda: len(self.server.requests()) == 2, "the message run's request")
        first, second = self.server.requests()
        self.assertEqual(dict(first["queryItems"])["key"], dict(second["queryItems"])["key"])

        directory = os.path.join(self.env["TMPDIR"], "Vellora", key_hashed("SECRETKEY1"))
        parameters = os.path.join(directory, "veclient_temp.cfg")
        self.assertEqual(stat.S_IMODE(os.stat(directory).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(parameters).st_mode), 0o600)
        self.assertIn("LOG: Enforcing message mode \n", self.log_text())

    def test_the_endpoint_reaches_the_message_run_only_through_its_file(self):
        endpoint = self.endpoint().replace("http://", "http://user:pw-secret@") + "?tenant=q-secret"
        self.server.set_scenario({"replies": [reply(messages=[MESSAGE])]})
        self.assertEqual(self.veclient("-check", "-s", "-em", "-k", "SECRETKEY1", "-pc", "P1", "-v", "1.0",
                                       "-log", self.log, "-url", endpoint), 2)
        wait_for(lambda: len(self.server.requests()) == 2, "the message run's request")
        runs = message_runs(self.env["TMPDIR"])
        self.assertEqual(len(runs), 1)
        self.assertEqual(runs[0][1:3], ["-messages", "-config"])
        for secret in ("pw-secret", "q-secret", "127.0.0.1"):
            self.assertNotIn(secret, " ".join(runs[0]))

    @unittest.skipUnless(os.geteuid() == 0, "a folder of another user needs root")
    def test_another_users_folder_gives_way_to_our_own(self):
        foreign = os.path.join(self.env["TMPDIR"], "Vellora")
        os.makedirs(foreign, mode=0o755)
        os.chown(foreign, 65534, 65534)
        self.server.set_scenario({"replies": [reply(messages=[MESSAGE])]})
        self.assertEqual(self.check("-em"), 2)
        wait_for(lambda: len(self.server.requests()) == 2, "the message run's request")
        parameters = os.path.join(self.env["TMPDIR"], "Vellora-%d" % os.geteuid(), key_hashed("SECRETKEY1"),
                                  "veclient_temp.cfg")
        self.assertEqual(stat.S_IMODE(os.stat(parameters).st_mode), 0o600)
        self.assertEqual(os.listdir(foreign), [])

    def test_no_message_run_in_manager_mode(self):
        self.assertEqual(self.veclient("-k", "SECRETKEY1", "-em", "-log", self.log), 110)
        self.assertNotIn("Enforcing", self.finished_log())

    def test_an_unsafe_directory_stops_the_message_run(self):
        # The account folder is a link.
        directory = os.path.join(self.env["TMPDIR"], "Vellora")
        os.makedirs(directory, mode=0o700)
        elsewhere = os.path.join(self.root, "elsewhere")
        os.makedirs(elsewhere, mode=0o700)
        os.symlink(elsewhere, os.path.join(directory, key_hashed("SECRETKEY1")))
        self.server.set_scenario({"replies": [reply()]})
        adopt_detached_runs()
        self.assertEqual(self.check("-em"), 0)
        self.assertIn("LOG: Failed to enforce message mode \n", self.log_text())
        # A message run started in spite of it would have sent its request by its end.
        wait_for(lambda: reap_children_but(self.server.pid), "the end of the run's process tree")
        self.assertEqual(len(self.server.requests()), 1)
        self.assertEqual(os.listdir(elsewhere), [])


if __name__ == "__main__":
    unittest.main()
