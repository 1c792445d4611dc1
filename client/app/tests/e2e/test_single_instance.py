"""One veclient run per API key, and the move of a run into a temporary copy of the client."""

import filecmp
import os
import shutil
import signal
import stat
import subprocess
import unittest

from test_signal_end import write_store
from test_update_manager import APPEND, PUBLIC_KEY, product, update
from veclient_run import (RUN_TIMEOUT, UPDATE, VECLIENT, WATCHDOG_SECONDS, VeclientTestCase, key_hashed, reply,
                          test_deadline, veclient_command, wait_for)

KEY = "SECRETKEY1"
IS_ROOT = os.geteuid() == 0

# Replies chosen by the run's custom value (-c): one that keeps a run waiting,
# one that answers after a few seconds, and an immediate one for every other run.
WAITING = reply(match={"custom": "waiting"}, updates=[UPDATE], delaySeconds=60)
SLOW = reply(match={"custom": "slow"}, updates=[UPDATE], delaySeconds=4)
AT_ONCE = reply(updates=[UPDATE])
NOTHING_NEW = reply()


def has_open(pid, path):
    """Whether process pid has the file at path open."""
    wanted = os.stat(path)
    try:
        descriptors = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return False
    for descriptor in descriptors:
        try:
            opened = os.stat("/proc/%d/fd/%s" % (pid, descriptor))
        except OSError:
            continue
        if (opened.st_dev, opened.st_ino) == (wanted.st_dev, wanted.st_ino):
            return True
    return False


def stop(process):
    if process.poll() is None:
        process.kill()
        process.wait()


def last_line(log):
    with open(log, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    return lines[-1] if lines else ""


class InstanceTestCase(VeclientTestCase):
    def start(self, name, *arguments, key=KEY):
        """A run of product P1 1.0 in the background, logged to <name>.log; (process, log)."""
        log = os.path.join(self.work, name + ".log")
        process = subprocess.Popen(veclient_command("-k", key, "-pc", "P1", "-v", "1.0", "-log", log,
                                                    "-url", self.endpoint(), *arguments),
                                   env=self.env, cwd=self.work, stdin=subprocess.DEVNULL)
        self.addCleanup(stop, process)
        return process, log

    def write_guard_byte(self, byte, key=KEY):
        subprocess.run([os.environ["GUARD_PROBE"], key_hashed(key), byte], env=self.env, check=True,
                       timeout=test_deadline())

    def wait_for_byte(self, expected, key=KEY):
        wait_for(lambda: self.guard_byte(key) == expected, "the shared byte to read " + expected)

    def wait_for_first_run(self, expected, key=KEY):
        """The first run has ticked and its request has reached the server
        (a busy machine may tick before the request goes out)."""
        self.wait_for_byte(expected, key)
        wait_for(lambda: len(self.server.requests()) == 1, "the first run's request")

    def custom_values(self):
        return [dict(r["queryItems"]).get("custom") for r in self.server.requests()]


class Guard(InstanceTestCase):
    def setUp(self):
        super().setUp()
        self.server.set_scenario({"replies": [WAITING, SLOW, AT_ONCE]})

    def test_a_shown_run_keeps_its_key(self):
        first, _ = self.start("first", "-update")  # waits at the update question
        self.wait_for_first_run("S")
        self.assertEqual(self.check("-c", "second"), 0)
        self.assertEqual(self.custom_values(), [""])
        self.assertEqual(last_line(self.log), "LOG: veclient finished with:  Success (0) ")
        self.assertIsNone(first.poll())

    def test_a_hidden_run_is_told_to_quit(self):
        first, first_log = self.start("first", "-check", "-st", "-c", "waiting")
        self.wait_for_first_run("H")
        self.assertEqual(self.check("-c", "slow"), 1)
        self.assertEqual(first.wait(timeout=test_deadline()), 112)
        self.assertEqual(last_line(first_log),
                         "LOG: veclient finished with:  Another instance of veclient has been launched (112) ")
        self.assertEqual(self.custom_values(), ["waiting", "slow"])

    def test_a_killed_hidden_run_does_not_end_the_next(self):
        first, _ = self.start("first", "-check", "-st", "-c", "waiting")
        self.wait_for_byte("H")
        # A run that asked it to quit is killed too, its request left in the byte.
        self.write_guard_byte("-")
        first.kill()
        first.wait()
        second, second_log = self.start("second", "-check", "-s", "-c", "slow")
        # The new run forgets the request of the runs that ended and takes the byte.
        self.wait_for_byte("S")
        self.assertEqual(second.wait(timeout=test_deadline()), 1)
        with open(second_log, encoding="utf-8") as f:
            self.assertIn("LOG: Taking over the single-instance segment of a run that has ended \n", f.read())
        self.assertEqual(last_line(second_log), "LOG: veclient finished with:  Unknown error (1) ")

    def test_a_killed_shown_run_leaves_nothing_to_obey(self):
        first, _ = self.start("first", "-check", "-c", "waiting")
        self.wait_for_first_run("S")
        first.kill()
        first.wait()
        self.assertEqual(self.check("-c", "second"), 1)
        self.assertEqual(self.custom_values(), ["waiting", "second"])
        self.assertIn("LOG: Taking over the single-instance segment of a run that has ended \n", self.log_text())
        # The run that ended was the last to hold the segment: it is gone.
        self.assertIsNone(self.guard_byte())

    def test_a_guard_locked_for_long_holds_no_run_up(self):
        """Another process holds the guard file's lock, as a run stopped in
        the middle of a step would: a run waits for it a bounded time, then
        goes on without the guard; a TERM while it waits ends it as a TERM
        does."""
        holder = subprocess.Popen([os.environ["GUARD_PROBE"], "-hold", key_hashed(KEY)], env=self.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.stdin.close)
        self.addCleanup(holder.stdout.close)
        self.assertEqual(holder.stdout.readline(), b"holding\n")
        guard_file = os.path.join(self.env["XDG_CACHE_HOME"], "Vellora", key_hashed(KEY) + ".guard")
        unguarded = "LOG: Running without the single-instance check: %s: locked by another process \n" % guard_file

        def left_alone(run):
            return run.wait(timeout=test_deadline())

        def terminated_while_it_waits(run):
            wait_for(lambda: has_open(run.pid, guard_file) or run.poll() is not None, "the run to open the guard")
            run.send_signal(signal.SIGTERM)
            return run.wait(timeout=test_deadline())

        cases = [("left alone", left_alone, "at_once", 1),
                 ("terminated while it waits", terminated_while_it_waits, "waiting", 128 + signal.SIGTERM)]
        for name, treat, custom, code in cases:
            with self.subTest(name):
                run, log = self.start(name.replace(" ", "-"), "-check", "-s", "-c", custom)
                self.assertEqual(treat(run), code)
                with open(log, encoding="utf-8") as f:
                    self.assertIn(unguarded, f.read())
                self.assertIsNone(holder.poll(), "the holder let go")

    def test_different_keys_do_not_meet(self):
        first, _ = self.start("first", "-check", "-c", "waiting", key="OTHERKEY")
        self.wait_for_first_run("S", key="OTHERKEY")
        self.assertEqual(self.check("-c", "second"), 1)
        self.assertEqual(self.custom_values(), ["waiting", "second"])
        self.assertIsNone(first.poll())


class ConcurrentRuns(InstanceTestCase):
    """Many silent -manager runs of one key started at once, over updates
    that each move their product on: one run at a time installs."""

    RUNS = 36
    PRODUCTS = ["P%02d" % i for i in range(1, 11)]

    def test_every_update_is_installed_once(self):
        write_store(self, self.PRODUCTS)
        replies = [product(code, [update("U" + code, "2.0", package="pkg.sh", update_type=2)])
                   for code in self.PRODUCTS]
        for document in replies:
            document["match"]["productVersion"] = "1.0"
        replies += [reply(match={"productCode": code, "productVersion": "2.0"}, product_code=code)
                    for code in self.PRODUCTS]  # nothing new
        self.server.set_scenario({"replies": replies, "packages": {"pkg.sh": APPEND}})

        runs = [subprocess.Popen(veclient_command("-manager", "-s", "-k", KEY, "-pk", PUBLIC_KEY,
                                                  "-log", os.path.join(self.work, "run%d.log" % i),
                                                  "-url", self.endpoint()),
                                 env=self.env, cwd=self.work, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                for i in range(self.RUNS)]
        for run in runs:
            self.addCleanup(stop, run)
        codes = [run.wait(timeout=test_deadline()) for run in runs]

        self.assertLessEqual(set(codes), {0, 101})  # installed, found a shown run, or nothing left
        with open(os.path.join(self.env["HOME"], "installed.txt")) as f:
            self.assertEqual(sorted(f.read().split()), ["U" + code for code in self.PRODUCTS])
        for i in range(self.RUNS):
            with open(os.path.join(self.work, "run%d.log" % i)) as f:
                self.assertNotIn("Running without the single-instance check", f.read())


def processes_running(program):
    """The pids of the processes whose executable is program."""
    pids = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.readlink("/proc/%s/exe" % entry) == program:
                pids.append(int(entry))
        except OSError:
            pass
    return pids


def arguments_of(pid):
    with open("/proc/%d/cmdline" % pid, "rb") as f:
        return f.read().decode().split("\0")[:-1]


class Relaunch(InstanceTestCase):
    def setUp(self):
        super().setUp()
        self.server.set_scenario({"replies": [reply(match={"custom": "slow"}, delaySeconds=4), NOTHING_NEW]})
        self.directory = os.path.join(self.env["TMPDIR"], key_hashed(KEY))
        self.copy = os.path.join(self.directory, os.path.basename(VECLIENT))

    # The watchdog's time-out is given here, where the copy's arguments are compared.
    ARGUMENTS = ("-update", "-s", "-k", KEY, "-pc", "P1", "-v", "1.0", "-to", str(WATCHDOG_SECONDS))

    def relaunch_run(self, *extra, program=VECLIENT, wrapper=()):
        return self.veclient_at(program, "-r", *self.ARGUMENTS, "-url", self.endpoint(), "-log", self.log, *extra,
                                wrapper=wrapper)

    def veclient_at(self, program, *arguments, wrapper=()):
        return subprocess.run([*wrapper, program, *arguments], env=self.env, cwd=self.work,
                              stdin=subprocess.DEVNULL, timeout=RUN_TIMEOUT).returncode

    def wait_for_the_copy_to_end(self):
        wait_for(lambda: self.log_text().endswith("(101) \n"), "the copy's run to end")

    def test_a_fresh_copy_takes_the_run_over(self):
        self.assertEqual(self.relaunch_run("-c", "slow"), 0)
        self.assertEqual(stat.S_IMODE(os.lstat(self.directory).st_mode), 0o700)
        self.assertTrue(filecmp.cmp(self.copy, VECLIENT, shallow=False))
        wait_for(lambda: processes_running(self.copy), "the copy to run")
        copy_arguments = arguments_of(processes_running(self.copy)[0])
        self.assertEqual(copy_arguments, [self.copy, *self.ARGUMENTS, "-url", self.endpoint(), "-log", self.log,
                                          "-c", "slow", "-re"])
        wait_for(lambda: self.custom_values() == ["slow"], "the copy's request")
        self.wait_for_the_copy_to_end()

    def test_an_equal_copy_is_used_as_it_stands(self):
        self.assertEqual(self.relaunch_run(), 0)
        self.wait_for_the_copy_to_end()
        before = os.stat(self.copy)
        self.assertEqual(self.relaunch_run(), 0)
        wait_for(lambda: len(self.server.requests()) == 2, "the second copy run's request")
        after = os.stat(self.copy)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))

    def test_a_differing_copy_is_replaced(self):
        os.makedirs(self.directory, mode=0o700)
        with open(self.copy, "w") as f:
            f.write("#!/bin/sh\necho an older client\n")
        os.chmod(self.copy, 0o755)
        self.assertEqual(self.relaunch_run(), 0)
        self.assertTrue(filecmp.cmp(self.copy, VECLIENT, shallow=False))
        wait_for(lambda: len(self.server.requests()) == 1, "the copy's request")

    def test_the_copy_a_run_marked_as_copy_and_a_check_stay_in_place(self):
        self.assertEqual(self.relaunch_run("-re"), 101)
        self.assertEqual(self.check("-r"), 0)
        self.assertFalse(os.path.exists(self.directory))
        os.makedirs(self.directory, mode=0o700)
        shutil.copy2(VECLIENT, self.copy)
        self.assertEqual(self.relaunch_run(program=self.copy), 101)
        self.assertEqual(len(self.server.requests()), 3)

    def test_relaunch_from_the_parameter_file(self):
        with open(os.path.join(self.work, "veclient.cfg"), "w") as f:
            f.write("[General]\nkey=%s\nproduct_code=P1\nversion=1.0\nsilent=true\nrelaunch=true\n"
                    "custom=slow\nurl=%s\nlog=%s\ntimeout=%d\n" % (KEY, self.endpoint(), self.log, WATCHDOG_SECONDS))
        self.assertEqual(self.veclient_at(VECLIENT), 0)
        wait_for(lambda: processes_running(self.copy), "the copy to run")
        self.assertEqual(arguments_of(processes_running(self.copy)[0]), [self.copy, "-re"])
        self.wait_for_the_copy_to_end()

    def assert_runs_in_place(self, reason, wrapper=()):
        self.assertEqual(self.relaunch_run(wrapper=wrapper), 101)
        self.assertIn("LOG: Relaunch directory %s cannot be used: %s \n" % (self.directory, reason),
                      self.log_text())
        self.assertEqual(processes_running(self.copy), [])

    def open_to_all(self):
        os.makedirs(self.directory)
        os.chmod(self.directory, 0o777)

    def another_users(self):
        os.makedirs(self.directory, mode=0o700)
        os.chown(self.directory, 65534, 65534)

    def test_an_unsafe_directory_is_not_used(self):
        elsewhere = os.path.join(self.root, "elsewhere")
        os.makedirs(elsewhere, mode=0o700)
        cases = [("open to all", self.open_to_all, "writable by others"),
                 ("symlink", lambda: os.symlink(elsewhere, self.directory), "not a directory")]
        if IS_ROOT:
            cases.append(("another user's", self.another_users, "owned by another user"))
        for name, prepare, reason in cases:
            with self.subTest(name):
                prepare()
                self.assert_runs_in_place(reason)
                self.assertEqual(os.listdir(elsewhere), [])
                if os.path.islink(self.directory):
                    os.remove(self.directory)
                else:
                    self.assertEqual(os.listdir(self.directory), [])
                    os.rmdir(self.directory)

    @unittest.skipUnless(IS_ROOT, "mounting a noexec temporary directory needs root")
    def test_a_noexec_temporary_directory_is_not_used(self):
        mount_noexec = ["unshare", "-m", "sh", "-c",
                        'mount -t tmpfs -o noexec,mode=0700 none "$TMPDIR" && exec "$@"', "sh"]
        self.assert_runs_in_place("programs cannot run there", wrapper=mount_noexec)


if __name__ == "__main__":
    unittest.main()
