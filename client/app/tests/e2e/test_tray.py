"""A -check -st run that found something waits in a real system tray until the user acts."""

import hashlib
import os
import subprocess
import unittest

from display import PrivateDisplay
from test_single_update import PUBLIC_KEY, script, update
from veclient_run import UPDATE, VeclientTestCase, reply, test_deadline, veclient_command, wait_for

KEY = "SECRETKEY1"
COMPILED_IN_BLUE = (31, 111, 200)
PRODUCT_ICON = {"code": "P1", "name": "Pen Tablet", "image": "{base}/icons/P1.png"}
QUESTION_TITLE = "^Pen Tablet - Update Client$"


def server_icon_colour(name):
    """The one colour of the loopback server's icon of this name."""
    return tuple(hashlib.sha1(name.encode()).digest()[:3])


def has_colour_near(colours, wanted, tolerance=24):
    return any(all(abs(a - b) < tolerance for a, b in zip(colour, wanted)) for colour in colours)


class TrayCase(VeclientTestCase):
    def setUp(self):
        super().setUp()
        self.display = PrivateDisplay(tray=True).__enter__()
        self.addCleanup(self.display.__exit__)

    def start(self, *arguments):
        """A -check -st run of product P1 1.0 on the private display."""
        process = subprocess.Popen(veclient_command("-check", "-st", "-k", KEY, "-pc", "P1", "-v", "1.0", "-pk",
                                                    PUBLIC_KEY, "-log", self.log, "-url", self.endpoint(), *arguments),
                                   env=self.display.environment(self.env), cwd=self.work, stdin=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process

    def icon_window(self):
        """The run's icon once the tray strip has taken it in (its balloon has the same class)."""
        found = []

        def in_tray():
            found[:] = [window for window in self.display.windows("veclient", lambda x, y, width, height: y < 24
                                                                  and height <= 24)
                        if self.display.is_embedded(window)]
            return found

        wait_for(in_tray, "the tray icon")
        return found[0]

    def windows_below_the_tray(self):
        """The run's balloon or menu."""
        return self.display.windows("veclient", lambda x, y, width, height: height > 24)

    def icon_colours(self):
        """The colours the icon shows; none while it is between two windows."""
        geometry = self.display.geometry(self.icon_window())
        return self.display.colours(*geometry) if geometry else set()

    def double_click(self, window):
        self.display.xdotool("mousemove", "--window", window, "11", "11", "click", "--repeat", "2", "--delay", "80", "1")

    def question(self):
        return self.display.shown_window(QUESTION_TITLE)


class Tray(TrayCase):
    def test_a_double_click_opens_the_question_and_escape_refuses(self):
        self.server.set_scenario({"replies": [reply(updates=[UPDATE], product=PRODUCT_ICON)]})
        run = self.start()
        wait_for(lambda: has_colour_near(self.icon_colours(), server_icon_colour("P1.png"), 2), "the product's icon")
        wait_for(lambda: self.guard_byte() == "H", "the run to wait hidden")

        self.double_click(self.icon_window())
        question = self.question()
        # A dialog opened from the tray makes the run a shown one: a later run gives way.
        wait_for(lambda: self.guard_byte() == "S", "the run to count as shown")
        self.assertEqual(self.check(), 0)
        self.assertIsNone(run.poll())

        self.display.xdotool("key", "--window", question, "Escape")
        self.assertEqual(run.wait(timeout=test_deadline()), 103)

    def test_close_in_the_menu_ends_the_run_with_zero(self):
        self.server.set_scenario({"replies": [reply(messages=[{"title": "News", "code": "M1", "message": "hi"}])]})
        run = self.start()
        icon = self.icon_window()
        # A click on the icon while the balloon shows counts as a click on
        # the balloon: wait until its 10 s are over.
        wait_for(self.windows_below_the_tray, "the balloon")
        wait_for(lambda: not self.windows_below_the_tray(), "the balloon to go")
        self.display.xdotool("mousemove", "--window", icon, "11", "11", "click", "3")
        wait_for(self.windows_below_the_tray, "the menu")
        menu = self.windows_below_the_tray()
        width, height = self.display.geometry(menu[0])[2:]
        self.display.xdotool("mousemove", "--window", menu[0], str(width // 2), str(height - 12), "click", "1")
        self.assertEqual(run.wait(timeout=test_deadline()), 0)
        self.assertTrue(self.log_text().endswith("LOG: veclient finished with:  Success (0) \n"), self.log_text())

    def assert_compiled_in_picture(self, *arguments, icons):
        self.server.set_scenario({"replies": [reply(updates=[UPDATE], product=PRODUCT_ICON)], "icons": icons})
        self.start(*arguments)
        wait_for(lambda: has_colour_near(self.icon_colours(), COMPILED_IN_BLUE), "the compiled-in picture")

    def test_an_icon_the_server_does_not_have_makes_way_for_the_compiled_in_one(self):
        self.assert_compiled_in_picture(icons={"P1.png": {"httpStatus": 404}})

    def test_a_missing_main_icon_makes_way_for_the_compiled_in_one(self):
        self.assert_compiled_in_picture("-i", "/no/such/icon.png", icons={})

    def test_a_hidden_run_in_the_tray_gives_way_to_a_new_run(self):
        self.server.set_scenario({"replies": [reply(updates=[UPDATE])]})
        run = self.start()
        self.icon_window()
        wait_for(lambda: self.guard_byte() == "H", "the run to wait hidden")
        self.assertEqual(self.check(), 1)
        self.assertEqual(run.wait(timeout=test_deadline()), 112)


class TrayDownload(TrayCase):
    def test_launching_again_during_the_download_downloads_and_installs_once(self):
        package = script('echo installed >> "$HOME/installed.txt"\n' + "#" * 6000)
        package["slow"] = {"chunkBytes": 256, "intervalSeconds": 0.1}
        self.server.set_scenario({"replies": [reply(updates=[update(update_type=1, commandline="[VE_FILE]")])],
                                  "packages": {"pkg.sh": package}})
        run = self.start()
        icon = self.icon_window()
        # Only a run that waits hidden answers a double click.
        wait_for(lambda: self.guard_byte() == "H", "the run to wait hidden")
        self.double_click(icon)
        question = self.question()
        packages = lambda: [r for r in self.server.requests() if r["path"].startswith("/packages/")]

        # A window just mapped may miss a key: press until the download starts.
        def pressed_and_downloading():
            self.display.xdotool("key", "--window", question, "Return")
            try:
                wait_for(packages, "the download", seconds=0.5)
                return True
            except AssertionError:
                return False

        wait_for(pressed_and_downloading, "the question to take the key")
        self.double_click(icon)
        self.double_click(icon)
        self.assertEqual(run.wait(timeout=test_deadline()), 0)
        self.assertEqual(len(packages()), 1)
        with open(os.path.join(self.env["HOME"], "installed.txt")) as f:
            self.assertEqual(f.read(), "installed\n")


if __name__ == "__main__":
    unittest.main()
