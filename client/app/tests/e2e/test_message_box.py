"""A -check run that is neither silent nor in the tray tells its result in a message box."""

import subprocess
import unittest

from display import PrivateDisplay
from veclient_run import UPDATE, VeclientTestCase, reply, veclient_command, wait_for


class MessageBox(VeclientTestCase):
    def test_the_run_ends_with_the_result_once_the_box_is_closed(self):
        self.server.set_scenario({"replies": [reply(updates=[UPDATE])]})
        with PrivateDisplay() as display:
            env = dict(self.env, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
            command = veclient_command("-check", "-k", "K", "-pc", "P1", "-v", "1.0", "-log", self.log,
                                       "-url", self.endpoint())
            run = subprocess.Popen(command, env=env, cwd=self.work, stdin=subprocess.DEVNULL)
            try:
                window = display.shown_window("^Pen Tablet$")
                self.assertIsNone(run.poll())  # waiting for the user
                # A box just mapped may miss a key: press until the run ends.
                def pressed_and_ended():
                    display.xdotool("key", "--window", window, "Return")
                    try:
                        run.wait(timeout=0.5)
                        return True
                    except subprocess.TimeoutExpired:
                        return False

                wait_for(pressed_and_ended, "the box to take the key")
                self.assertEqual(run.returncode, 1)
            finally:
                if run.poll() is None:
                    run.kill()
                    run.wait()
        self.assertTrue(self.log_text().endswith("LOG: veclient finished with:  Unknown error (1) \n"))


if __name__ == "__main__":
    unittest.main()
