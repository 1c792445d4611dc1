"""What another user of the same machine can plant for veclient runs: a
single-instance segment of their own or a lock in the shared temporary
folder, a parameter file swapped under the run's feet, translation catalogues
and style sheets. The runs are made by a
user that is not root, the plants by a second one; both need root to be
played, so without it the cases are skipped."""

import os
import shutil
import signal
import subprocess
import sys
import unittest

from test_single_update import INSTALL, PUBLIC_KEY, script
from test_single_update import update as package_update
from veclient_run import (RUN_TIMEOUT, UPDATE, VeclientTestCase, key_hashed, reply, test_deadline, veclient_command,
                          wait_for)

KEY = "SECRETKEY1"
USER = 64101       # the one who runs veclient
NEIGHBOUR = 64102  # the other user of the machine


def as_user(uid, command):
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", *command]


def plant(path, content, owner, mode=0o644):
    with open(path, "wb") as f:
        f.write(content)
    os.chown(path, owner, owner)
    os.chmod(path, mode)


@unittest.skipUnless(os.geteuid() == 0, "acting as two other users needs root")
class LocalUsersTestCase(VeclientTestCase):
    def setUp(self):
        super().setUp()
        self.server.set_scenario({"replies": [reply(updates=[UPDATE])]})
        os.chmod(self.root, 0o711)
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            os.chown(self.env[name], USER, USER)
        os.chown(self.work, USER, USER)
        # The temporary directory is the one all users share.
        os.chmod(self.env["TMPDIR"], 0o1777)
        self.log = os.path.join(self.env["HOME"], "run.log")

    def user_check(self, *arguments, cwd=None, log=None, timeout=RUN_TIMEOUT):
        """A silent -check run of the user for product P1 1.0, logging to log
        (the run's log by default); its exit code."""
        command = veclient_command("-check", "-s", "-k", KEY, "-pc", "P1", "-v", "1.0", "-log", log or self.log,
                                   "-url", self.endpoint(), *arguments)
        with open(os.path.join(self.root, "output.txt"), "ab") as output:
            return subprocess.run(as_user(USER, command), env=self.env, cwd=cwd or self.work,
                                  stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                                  timeout=timeout).returncode


class SingleInstanceSegment(LocalUsersTestCase):
    SWAPPED_RUNS = 20  # runs while the neighbour swaps the folders

    def guard_file(self):
        """The user's guard file of the key, made as a run of the user makes it."""
        self.assertEqual(subprocess.run(as_user(USER, [os.environ["GUARD_PROBE"], key_hashed(KEY)]), env=self.env,
                                        timeout=test_deadline()).returncode, 1)  # no segment yet
        return os.path.join(self.env["XDG_CACHE_HOME"], "Vellora", key_hashed(KEY) + ".guard")

    def plant_segment(self, creator, mode, byte, owner=None):
        """The key's segment, made by creator and handed to owner."""
        handed = [] if owner is None else [str(owner)]
        subprocess.run([os.environ["SEGMENT_PLANT"], self.guard_file(), str(creator), "%o" % mode, byte, *handed],
                       check=True, timeout=test_deadline())

    def test_only_a_segment_held_by_another_own_run_counts(self):
        others = "LOG: Running without the single-instance check: the segment belongs to another user \n"
        stale = "LOG: Taking over the single-instance segment of a run that has ended \n"
        cases = [
            ("the neighbour's private segment", NEIGHBOUR, 0o600, "S", None, others),
            ("the neighbour's open segment of a hidden run", NEIGHBOUR, 0o666, "H", None, others),
            ("the neighbour's open segment asking to quit", NEIGHBOUR, 0o666, "-", None, others),
            ("the neighbour's segment handed to the user", NEIGHBOUR, 0o600, "S", USER, others),
            ("the segment of an own run that was killed", USER, 0o600, "S", None, stale),
            ("the segment of an own run killed as it asked another to quit", USER, 0o600, "-", None, stale),
            ("the segment of an own hidden run that was killed", USER, 0o600, "H", None, stale),
        ]
        # A quit request is obeyed at a tick: a run that finds one waits for
        # its answer long enough to tick a few times.
        self.server.set_scenario({"replies": [reply(match={"custom": "ticking"}, updates=[UPDATE], delaySeconds=2),
                                              reply(updates=[UPDATE])]})
        for name, creator, mode, byte, owner, line in cases:
            with self.subTest(name):
                subprocess.run(["ipcrm", "--all=shm"], check=True)
                if os.path.exists(self.log):
                    os.remove(self.log)
                self.plant_segment(creator, mode, byte, owner)
                requests = len(self.server.requests())
                ticking = ("-c", "ticking") if byte == "-" else ()
                self.assertEqual(self.user_check(*ticking), 1)  # the server's answer: an update
                self.assertEqual(len(self.server.requests()), requests + 1)
                self.assertIn(line, self.finished_log())

    def test_only_a_guard_file_of_the_users_own_with_one_link_is_used(self):
        guard = self.guard_file()
        elsewhere = os.path.join(self.env["HOME"], "elsewhere")

        def neighbours(path):
            os.remove(path)
            plant(path, b"", NEIGHBOUR, 0o666)

        def symbolic_link(path):
            os.remove(path)
            plant(elsewhere, b"", USER, 0o600)
            os.symlink(elsewhere, path)
            os.lchown(path, USER, USER)

        cases = [
            ("the neighbour's file", neighbours, "owned by another user"),
            ("a file with a second link", lambda path: os.link(path, elsewhere), "has more than one link"),
            ("a symbolic link", symbolic_link, "Too many levels of symbolic links"),
        ]
        for name, make, reason in cases:
            with self.subTest(name):
                for path in (guard, elsewhere):
                    if os.path.lexists(path):
                        os.remove(path)
                self.guard_file()
                make(guard)
                if os.path.exists(self.log):
                    os.remove(self.log)
                requests = len(self.server.requests())
                self.assertEqual(self.user_check(), 1)  # the server's answer: an update
                self.assertEqual(len(self.server.requests()), requests + 1)
                self.assertIn("LOG: Running without the single-instance check: %s: %s \n" % (guard, reason),
                              self.finished_log())

    def test_cache_folders_swapped_by_the_neighbour_hold_no_run_up(self):
        """The neighbour owns the folder above the user's cache folder: they
        exchange the cache folder with one of theirs, as fast as they can,
        while they hold the lock of the guard file they put in theirs."""
        shared = os.path.join(self.root, "shared")
        os.makedirs(shared)
        os.chown(shared, NEIGHBOUR, NEIGHBOUR)
        cache = os.path.join(shared, "cache")
        os.makedirs(cache, mode=0o700)
        os.chown(cache, USER, USER)
        self.env["XDG_CACHE_HOME"] = cache
        swapper = subprocess.Popen(as_user(NEIGHBOUR, [sys.executable, "-c", GUARD_SWAPPER, shared, key_hashed(KEY)]),
                                   stdout=subprocess.PIPE)
        self.addCleanup(swapper.wait)
        self.addCleanup(swapper.kill)
        self.addCleanup(swapper.stdout.close)
        self.assertEqual(swapper.stdout.readline(), b"holding\n")

        codes = [self.user_check(timeout=test_deadline()) for _ in range(self.SWAPPED_RUNS)]
        self.assertIsNone(swapper.poll(), "the swapping stopped")
        self.assertEqual(codes, [1] * self.SWAPPED_RUNS)  # the server's answer, every time
        self.assertEqual(len(self.server.requests()), self.SWAPPED_RUNS)

    def test_a_lock_held_by_the_neighbour_in_the_shared_folder_stalls_no_run(self):
        # The neighbour makes the lock that a run of the key would once have
        # taken from the shared temporary folder, open to all, at 0, and
        # keeps a process waiting on it.
        holder = subprocess.Popen(as_user(NEIGHBOUR, [sys.executable, "-c", LOCK_HOLDER, self.env["TMPDIR"],
                                                      key_hashed(KEY)]), stdout=subprocess.PIPE)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline(), b"holding\n")

        self.assertEqual(self.user_check(timeout=test_deadline()), 1)  # the server's answer: an update
        self.assertEqual(len(self.server.requests()), 1)
        self.assertNotIn("Running without the single-instance check", self.finished_log())
        self.assertIsNone(holder.poll(), "the neighbour's holder stopped")


class LogFile(LocalUsersTestCase):
    def output_of_check(self, log):
        """The exit code of a check logging to log, and what it wrote to its output."""
        output = os.path.join(self.root, "output.txt")
        before = os.path.getsize(output) if os.path.exists(output) else 0
        code = self.user_check(log=log)
        with open(output, "rb") as f:
            f.seek(before)
            return code, f.read().decode()

    def test_only_a_file_of_the_users_own_is_written_and_never_through_a_link(self):
        shared = self.env["TMPDIR"]
        home = self.env["HOME"]
        through_link = os.path.join(home, "through-the-link.log")

        def link(path):
            os.symlink(through_link, path)
            os.lchown(path, USER, USER)

        cases = [
            # name, log file, what stands there before the run, whether the run logs there
            ("the neighbour's open file in the shared folder", os.path.join(shared, "neighbour.log"),
             lambda path: plant(path, b"", NEIGHBOUR, 0o666), False),
            ("the neighbour's closed file in the shared folder", os.path.join(shared, "closed.log"),
             lambda path: plant(path, b"", NEIGHBOUR, 0o644), False),
            ("a link to a new file of the user's", os.path.join(home, "link.log"), link, False),
            ("a file of the user's own in the shared folder", os.path.join(shared, "own.log"),
             lambda path: plant(path, b"earlier\n", USER, 0o600), True),
            ("a new file in the shared folder", os.path.join(shared, "new.log"), lambda path: None, True),
        ]
        for name, log, make, logged in cases:
            with self.subTest(name):
                make(log)
                code, output = self.output_of_check(log)
                self.assertEqual(code, 1)  # the server's answer: an update
                warning = "WARNING: Not logging to %s: it is a link, or another user's file\n" % log
                self.assertEqual(output.count(warning), 0 if logged else 1, output)
                self.assertFalse(os.path.exists(through_link))
                if not logged:
                    self.assertTrue(os.path.islink(log) or os.path.getsize(log) == 0)
                    continue
                status = os.lstat(log)
                self.assertEqual((status.st_uid, status.st_mode & 0o777), (USER, 0o600))
                with open(log) as f:
                    text = f.read()
                self.assertTrue(text.startswith("earlier\n" if "own" in log else "LOG: "), text)
                self.assertIn("LOG: veclient finished with:", text)

    def test_devices_standard_streams_and_fifos(self):
        fifo = os.path.join(self.env["HOME"], "log.fifo")

        def make_fifo(path):
            os.mkfifo(path, 0o600)
            os.chown(path, USER, USER)

        cases = [
            # name, log file, what stands there before the run, the warning or None, the stream the lines reach
            ("a FIFO nobody reads", fifo, make_fifo, "it is a FIFO that nobody reads", None),
            ("/dev/stderr", "/dev/stderr", None, None, "stderr"),
            ("/dev/stdout", "/dev/stdout", None, None, "stdout"),
            ("the standard error by its descriptor", "/proc/self/fd/2", None, None, "stderr"),
            ("/dev/null", "/dev/null", None, None, None),
        ]
        streams = {name: os.path.join(self.root, name + ".txt") for name in ("stdout", "stderr")}
        for name, log, make, warning, shown in cases:
            with self.subTest(name):
                if make:
                    make(log)
                with open(streams["stdout"], "wb") as out, open(streams["stderr"], "wb") as err:
                    run = subprocess.Popen(
                        as_user(USER, veclient_command("-check", "-s", "-k", KEY, "-pc", "P1", "-v", "1.0", "-log",
                                                       log, "-url", self.endpoint())),
                        env=self.env, cwd=self.work, stdin=subprocess.DEVNULL, stdout=out, stderr=err)

                def texts():
                    return {stream: read_text(path) for stream, path in streams.items()}

                try:
                    # Nothing holds the run: it ends, or a first TERM ends it.
                    wait_for(lambda: run.poll() is not None or "LOG: " in texts()["stdout"] + texts()["stderr"]
                             or "WARNING" in texts()["stderr"], "the run writing or ending")
                    if run.poll() is None and warning:
                        run.send_signal(signal.SIGTERM)
                    code = run.wait(timeout=test_deadline())
                finally:
                    run.kill()
                    run.wait()
                written = texts()
                self.assertIn(code, (1, 143) if warning else (1,), written)  # 1: the server's answer, an update
                self.assertEqual(written["stderr"].count("WARNING: Not logging to"), 1 if warning else 0, written)
                if warning:
                    self.assertIn("WARNING: Not logging to %s: %s\n" % (log, warning), written["stderr"])
                for stream, text in written.items():
                    self.assertEqual("LOG: veclient finished with:" in text, stream == shown, written)


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class ParameterFile(LocalUsersTestCase):
    RUNS = 30

    def test_a_file_swapped_in_a_shared_directory_is_never_obeyed(self):
        shared = os.path.join(self.root, "shared")
        os.makedirs(shared)
        os.chown(shared, NEIGHBOUR, NEIGHBOUR)
        marker = os.path.join(self.env["HOME"], "obeyed")
        plant(os.path.join(shared, "veclient.cfg"), b"[General]\ncustom=trusted\n", 0)
        plant(os.path.join(shared, "other"), b"[General]\ncustom=planted\nexec_command=touch %s\n" % marker.encode(),
              NEIGHBOUR)
        # The neighbour exchanges the two names as fast as they can.
        swapper = subprocess.Popen(as_user(NEIGHBOUR, [sys.executable, "-c", SWAPPER, shared, "veclient.cfg", "other"]))
        self.addCleanup(swapper.wait)
        self.addCleanup(swapper.kill)

        codes = {self.user_check(cwd=shared) for _ in range(self.RUNS)}
        self.assertIsNone(swapper.poll(), "the swapping stopped")
        self.assertLessEqual(codes, {1, 102})  # read and answered, or refused
        customs = {dict(r["queryItems"]).get("custom") for r in self.server.requests()}
        self.assertLessEqual(customs, {"trusted"})
        self.assertFalse(os.path.exists(marker))

    def test_a_link_in_place_of_the_file_is_refused(self):
        target = os.path.join(self.env["HOME"], "mine.cfg")
        plant(target, b"[General]\ncustom=linked\n", USER)
        os.symlink(target, os.path.join(self.work, "veclient.cfg"))
        self.assertEqual(self.user_check(), 102)
        self.assertEqual(self.server.requests(), [])


# Exchanges two names in the directory given, for ever.
SWAPPER = """
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
directory = os.open(sys.argv[1], os.O_RDONLY)
first, second = (os.fsencode(name) for name in sys.argv[2:4])
while True:
    libc.renameat2(directory, first, directory, second, 2)  # RENAME_EXCHANGE
"""


# As the neighbour, in the folder given that they own: makes the folder
# theirs/Vellora with the guard file of the hashed key given, open to all,
# takes its lock and says so; then exchanges theirs with the user's cache
# folder there, for ever.
GUARD_SWAPPER = """
import ctypes, fcntl, os, sys
folder, key = sys.argv[1], sys.argv[2]
os.makedirs(os.path.join(folder, "theirs", "Vellora"))
guard = os.open(os.path.join(folder, "theirs", "Vellora", key + ".guard"), os.O_RDWR | os.O_CREAT, 0o666)
os.fchmod(guard, 0o666)
fcntl.flock(guard, fcntl.LOCK_EX)
print("holding", flush=True)
libc = ctypes.CDLL(None, use_errno=True)
directory = os.open(folder, os.O_RDONLY)
while True:
    libc.renameat2(directory, b"cache", directory, b"theirs", 2)  # RENAME_EXCHANGE
"""


# Makes the System V semaphore named by the file qipc_systemsem_<letters of
# the key><SHA-1 of the key> in the folder given, as the neighbour: mode 0666,
# value 0; says so, then waits on it for ever.
LOCK_HOLDER = """
import ctypes, hashlib, os, sys
folder, key = sys.argv[1], sys.argv[2]
name = "qipc_systemsem_" + "".join(c for c in key if c.isalpha()) + hashlib.sha1(key.encode()).hexdigest()
path = os.path.join(folder, name)
open(path, "a").close()
status = os.stat(path)
semaphore_key = (ord("Q") << 24) | ((status.st_dev & 0xff) << 16) | (status.st_ino & 0xffff)
libc = ctypes.CDLL(None, use_errno=True)
semaphore = libc.semget(semaphore_key, 1, 0o1000 | 0o2000 | 0o666)  # IPC_CREAT | IPC_EXCL
if semaphore == -1:
    sys.exit(os.strerror(ctypes.get_errno()))
print("holding", flush=True)
down = (ctypes.c_ushort * 3)(0, ctypes.c_ushort(-1).value, 0)  # sem_num, sem_op -1, sem_flg
libc.semop(semaphore, down, 1)
"""


class ExecutedPackage(LocalUsersTestCase):
    """After the temporary folder was cleaned between -download and -execute,
    the neighbour makes the user's download folder again and puts a package
    there."""

    def user_run(self, mode):
        command = veclient_command(mode, "-s", "-k", KEY, "-pc", "P1", "-v", "1.0", "-log", self.log,
                                   "-pk", PUBLIC_KEY, "-url", self.endpoint())
        with open(os.path.join(self.root, "output.txt"), "ab") as output:
            return subprocess.run(as_user(USER, command), env=self.env, cwd=self.work, stdin=subprocess.DEVNULL,
                                  stdout=output, stderr=output, timeout=RUN_TIMEOUT).returncode

    def swapped(self, folder, package):
        """The neighbour's copy of the package, exchanged for a script of
        theirs as fast as they can."""
        plant(package, INSTALL["content"].encode(), NEIGHBOUR, 0o755)
        plant(os.path.join(folder, "other"), PLANTED["content"].encode(), NEIGHBOUR, 0o755)
        swapper = subprocess.Popen(as_user(NEIGHBOUR, [sys.executable, "-c", SWAPPER, folder, "pkg.sh", "other"]))
        self.addCleanup(swapper.wait)
        self.addCleanup(swapper.kill)

    def test_a_package_in_a_folder_the_neighbour_made_is_never_run(self):
        self.server.set_scenario({"replies": [reply(updates=[package_update()])], "packages": {"pkg.sh": INSTALL}})
        shared = os.path.join(self.env["TMPDIR"], "Vellora")
        folder = os.path.join(shared, key_hashed(KEY))
        package = os.path.join(folder, "pkg.sh")
        installed = os.path.join(self.env["HOME"], "installed.txt")
        planted = os.path.join(self.env["HOME"], "planted.txt")
        cases = [
            # name, what the neighbour puts in their folder
            ("the neighbour's copy of the package", lambda: plant(package, INSTALL["content"].encode(), NEIGHBOUR,
                                                                  0o755)),
            ("the user's own copy of the package", lambda: plant(package, INSTALL["content"].encode(), USER, 0o700)),
            ("the neighbour's copy, swapped for a script of theirs", lambda: self.swapped(folder, package)),
        ]
        for name, put in cases:
            with self.subTest(name):
                if os.path.exists(self.log):
                    os.remove(self.log)
                for entry in os.listdir(self.env["TMPDIR"]):
                    shutil.rmtree(os.path.join(self.env["TMPDIR"], entry))
                self.assertEqual(self.user_run("-download"), 0)
                # The temporary folder is cleaned; the neighbour is first to make it again.
                shutil.rmtree(shared)
                for made in (shared, folder):
                    os.makedirs(made)
                    os.chown(made, NEIGHBOUR, NEIGHBOUR)
                    os.chmod(made, 0o777)
                put()

                self.assertEqual(self.user_run("-execute"), 109)
                self.assertIn("LOG: The downloaded package is missing: %s \n" % package, self.log_text())
                self.assertFalse(os.path.exists(installed))
                self.assertFalse(os.path.exists(planted))

                # -update downloads it again, into a folder of the user's own.
                self.server.clear_requests()
                self.assertEqual(self.user_run("-update"), 0)
                self.assertEqual([r["path"] for r in self.server.requests() if r["path"].startswith("/packages/")],
                                 ["/packages/pkg.sh"])
                with open(installed) as f:
                    self.assertEqual(f.read(), "installed 2.0\n")
                os.remove(installed)
                self.assertFalse(os.path.exists(planted))


# What the neighbour would have run as the user.
PLANTED = script('echo planted > "$HOME/planted.txt"')


class LookFiles(LocalUsersTestCase):
    def place_look_files(self, owner):
        shutil.copy(os.environ["GERMAN_CATALOGUE"], os.path.join(self.work, "veclient_fr.qm"))
        os.chown(os.path.join(self.work, "veclient_fr.qm"), owner, owner)
        plant(os.path.join(self.work, "veclient.qss"), b"QWidget { color: red; }", owner)

    def test_look_files_of_the_user_are_loaded(self):
        self.place_look_files(USER)
        self.assertEqual(self.user_check("-l", "fr"), 1)
        log = self.finished_log()
        self.assertIn("LOG: Translation for fr loaded from: . \n", log)
        self.assertIn("LOG: Style sheet definition taken from veclient.qss \n", log)

    def test_look_files_of_the_neighbour_are_skipped(self):
        self.place_look_files(NEIGHBOUR)
        self.assertEqual(self.user_check("-l", "fr"), 1)
        log = self.finished_log()
        self.assertIn("LOG: Look file skipped: veclient_fr.qm owned by another user \n", log)
        self.assertIn("LOG: Look file skipped: veclient.qss owned by another user \n", log)
        self.assertNotIn("Translation for", log)
        self.assertNotIn("Style sheet definition", log)


if __name__ == "__main__":
    unittest.main()
