"""A private X server for tests that a person's clicks and keys must drive."""

import os
import subprocess
import tempfile


class PrivateDisplay:
    def __init__(self, tray=False):
        self.tray = tray
        self.tray_host = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.name = ":" + f.readline().strip()
        if self.tray:
            # A strip at the top right that takes icons by the X tray protocol.
            self.tray_host = subprocess.Popen(
                ["trayer", "--display=" + self.name, "--edge", "top", "--align", "right", "--widthtype", "request",
                 "--height", "24"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.xdotool("search", "--sync", "--class", "trayer")
        return self

    def __exit__(self, *exc):
        for process in (self.tray_host, self.process):
            if process:
                process.terminate()
                process.wait(timeout=10)

    def environment(self, env):
        """env for a Qt program on this display; without a session bus Qt uses the X tray protocol."""
        env = dict(env, DISPLAY=self.name, QT_QPA_PLATFORM="xcb")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return env

    def xdotool(self, *arguments, timeout=30):
        return subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True, text=True, timeout=timeout)

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen; None once it is gone."""
        shell = self.xdotool("getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        if not all(key in values for key in ("X", "Y", "WIDTH", "HEIGHT")):
            return None
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def windows(self, window_class, where):
        """The visible windows of a class whose (x, y, width, height) satisfies where."""
        listed = self.xdotool("search", "--onlyvisible", "--class", window_class).stdout.split()
        return [w for w in listed if (g := self.geometry(w)) and where(*g)]

    def colours(self, x, y, width, height):
        """The set of (red, green, blue) pixels of a region of the screen."""
        with tempfile.TemporaryDirectory() as directory:
            shot = os.path.join(directory, "screen.png")
            subprocess.run(["import", "-display", self.name, "-window", "root", shot], check=True, timeout=30)
            text = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "-depth", "8",
                                   "txt:-"], capture_output=True, text=True, check=True, timeout=30).stdout
        found = set()
        for line in text.splitlines()[1:]:
            # "0,0: (31,111,200)  #1F6FC8  srgb(31,111,200)"
            found.add(tuple(int(float(v)) for v in line.split("(", 1)[1].split(")", 1)[0].split(",")[:3]))
        return found
