"""Runs the built veclient as a user would, against the loopback update server."""

import ctypes
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ["UPDATE_SERVER_DIR"])
from harness import UpdateServer  # noqa: E402
from testdeadline import run_limit, test_deadline, wait_for, watchdog_seconds  # noqa: E402,F401

VECLIENT = os.environ["VECLIENT"]
SIGNING_KEY = os.environ["SIGNING_KEY"]
# The watchdog's time-out of every run that does not name its own; only the
# tests about the watchdog give a short one, against work that never ends.
WATCHDOG_SECONDS = watchdog_seconds()
RUN_TIMEOUT = run_limit()
# First arguments and modes whose runs start no watchdog; -genconfig would
# write the time-out into its file.
WITHOUT_WATCHDOG = {"-sha1", "-copy", "-register", "-unregister", "-clean", "-genconfig"}
CLONE_NEWIPC = 0x08000000

# The runs of one API key meet in System V memory keyed by file inodes, which
# may meet across test processes too: where root may, the runs of each test
# process get System V IPC of their own.
ctypes.CDLL(None, use_errno=True).unshare(CLONE_NEWIPC)


def veclient_command(*arguments):
    """The command line of a veclient run: the arguments, and the default
    watchdog time-out unless they give their own or the run starts none."""
    command = [VECLIENT, *arguments]
    if "-to" not in arguments and not WITHOUT_WATCHDOG.intersection(arguments):
        command += ["-to", str(WATCHDOG_SECONDS)]
    return command


def key_hashed(key):
    return hashlib.md5(key.encode("latin-1", "replace")).hexdigest()


def reply(match=None, status=0, product_code="P1", updates=(), messages=(), **extra):
    """A reply document for the scenario; extra keys (faults, delays, ...) pass through."""
    document = {
        "status": status,
        "statusMessage": "OK",
        "product": {"code": product_code, "name": "Pen Tablet"},
        "version": {"code": "V10", "name": "Pen 1.0", "version": "1.0"},
        "updates": list(updates),
        "messages": list(messages),
    }
    if match is not None:
        document["match"] = match
    document.update(extra)
    return document


UPDATE = {"title": "Pen 2.0", "code": "U1", "type": 1,
          "target": {"code": "V20", "name": "Pen 2.0", "version": "2.0"}}
MESSAGE = {"title": "News", "code": "M1", "message": "hello", "link": "https://news.example/",
           "external_link": 0}


def kill_processes_under(root):
    """Ends every process whose program or command line lies under root: what
    a test's runs left behind, such as an enforced message run or a
    relaunched copy, which are started detached."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command_line = f.read().decode(errors="replace")
            program = os.readlink("/proc/%s/exe" % entry)
        except OSError:
            continue
        if root in command_line or program.startswith(root):
            try:
                os.kill(int(entry), 9)
            except ProcessLookupError:
                pass


class VeclientTestCase(unittest.TestCase):
    """Each test gets its own home, temporary directory and server."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="ve-e2e-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.addCleanup(kill_processes_under, self.root)
        self.env = dict(os.environ)
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR", "XDG_RUNTIME_DIR", "work"):
            path = os.path.join(self.root, name.lower())
            os.makedirs(path, mode=0o700)
            self.env[name] = path
        self.work = self.env.pop("work")
        self.env["QT_QPA_PLATFORM"] = "offscreen"
        self.env.pop("DISPLAY", None)
        self.log = os.path.join(self.work, "run.log")
        self.server = UpdateServer(os.path.join(self.root, "server"), SIGNING_KEY, {"replies": []})
        self.server.start()
        self.addCleanup(self.server.stop)

    def endpoint(self, https=False):
        return (self.server.https_url if https else self.server.http_url) + "/api"

    def veclient(self, *arguments, with_ca=False):
        command = veclient_command(*arguments)
        if with_ca:
            command = self.server.with_test_ca(command)
        # Output goes to a file, not a pipe: children that a run starts
        # detached keep its output open after it has ended.
        with open(os.path.join(self.root, "output.txt"), "ab") as output:
            return subprocess.run(command, env=self.env, cwd=self.work, stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=output, timeout=RUN_TIMEOUT).returncode

    def check(self, *arguments, key="SECRETKEY1", https=False, with_ca=False):
        """A silent -check run for product P1 1.0, logged to self.log; its exit code."""
        return self.veclient("-check", "-s", "-k", key, "-pc", "P1", "-v", "1.0", "-log", self.log,
                             "-url", self.endpoint(https), *arguments, with_ca=with_ca)

    def guard_byte(self, key="SECRETKEY1"):
        """The byte that the runs of key share, or None when no segment exists."""
        probe = subprocess.run([os.environ["GUARD_PROBE"], key_hashed(key)], env=self.env, capture_output=True,
                               timeout=test_deadline())
        return probe.stdout.decode() if probe.returncode == 0 else None

    def log_text(self):
        if not os.path.exists(self.log):
            return ""
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()

    def finished_log(self):
        """The log of a run that reached its end: it exists and ends with the run code line."""
        text = self.log_text()
        self.assertRegex(text, r"LOG: veclient finished with:  .*\(-?\d+\) \n$")
        return text

    def assertNoSecretLogged(self, *secrets):
        text = self.finished_log()
        for secret in secrets:
            self.assertNotIn(secret, text)
