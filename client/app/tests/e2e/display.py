"""A private X server for tests that a person's clicks and keys must drive."""

import ctypes
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.environ["UPDATE_SERVER_DIR"], os.pardir))
from testdeadline import test_deadline, wait_for  # noqa: E402

_xlib = ctypes.CDLL("libX11.so.6")
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XGetSelectionOwner.restype = ctypes.c_ulong
_xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                             ctypes.POINTER(ctypes.c_uint)]
_xlib.XFree.argtypes = [ctypes.c_void_p]
# A window that went away while asked about is an answer, not a reason to end the test process.
_IGNORE_X_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)
_xlib.XSetErrorHandler(_IGNORE_X_ERRORS)


class PrivateDisplay:
    def __init__(self, tray=False):
        self.tray = tray
        self.tray_host = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        # -noreset: a server resets when its last client leaves and turns away
        # whoever connects meanwhile ("cannot open display"), and a test's
        # tools come and go all the time.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.name = ":" + f.readline().strip()
        # A busy machine's new server can turn away the first connections
        # ("cannot open display"): the display is handed out once one gets in.
        wait_for(lambda: self._with_x(lambda connection: True), "the display to take a connection")
        # A key whose release a busy machine delays would repeat, and the
        # repeats reach whatever window comes next (a viewer shown after an
        # Escape closed the last one).
        subprocess.run(["xset", "r", "off"], env=dict(os.environ, DISPLAY=self.name), check=True,
                       timeout=test_deadline())
        if self.tray:
            self.tray_host = self._start_tray_host()
            # Icons dock only once the host owns the tray selection.
            wait_for(self._tray_hosted_or_host_restarted, "the tray host")
        return self

    def _start_tray_host(self):
        """A strip at the top right that takes icons by the X tray protocol."""
        return subprocess.Popen(["trayer", "--display=" + self.name, "--edge", "top", "--align", "right",
                                 "--widthtype", "request", "--height", "24"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _tray_hosted_or_host_restarted(self):
        """Whether the tray host owns the tray selection. A busy machine's new
        server can turn away the host's first connection ("cannot open
        display"), and the host then ends: it is started again."""
        if self.tray_is_hosted():
            return True
        if self.tray_host.poll() is not None:
            self.tray_host = self._start_tray_host()
        return False

    def __exit__(self, *exc):
        for process in (self.tray_host, self.process):
            if process:
                process.terminate()
                process.wait(timeout=test_deadline())

    def environment(self, env):
        """env for a Qt program on this display; without a session bus Qt uses the X tray protocol."""
        env = dict(env, DISPLAY=self.name, QT_QPA_PLATFORM="xcb")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return env

    def tray_is_hosted(self):
        """Whether a tray host owns the screen's tray selection."""
        return self._with_x(lambda x: _xlib.XGetSelectionOwner(x, _xlib.XInternAtom(x, b"_NET_SYSTEM_TRAY_S0", 0)) != 0)

    def is_embedded(self, window):
        """Whether a window has been taken in by another (as the tray host takes an icon) rather than
        standing on the root window."""
        def parent_is_not_root(x):
            root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p(), ctypes.c_uint()
            if not _xlib.XQueryTree(x, int(window), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                                    ctypes.byref(count)):
                return False
            if children:
                _xlib.XFree(children)
            return parent.value != root.value

        return self._with_x(parent_is_not_root)

    def _with_x(self, use):
        """use(connection) on a connection of our own; False when the server turns it away."""
        connection = _xlib.XOpenDisplay(self.name.encode())
        if not connection:
            return False
        try:
            return use(connection)
        finally:
            _xlib.XCloseDisplay(connection)

    def shown_window(self, name_pattern):
        """The first visible window whose name matches, once there is one.
        xdotool's own --sync gives up when a window it looks at goes away
        meanwhile, as windows of a starting program do."""
        found = []

        def shown():
            found[:] = self.xdotool("search", "--onlyvisible", "--name", name_pattern).stdout.split()
            return found

        wait_for(shown, "a window named " + name_pattern)
        return found[0]

    def xdotool(self, *arguments, timeout=None):
        return subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True, text=True, timeout=timeout or test_deadline())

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
            subprocess.run(["import", "-display", self.name, "-window", "root", shot], check=True,
                           timeout=test_deadline())
            text = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "-depth", "8",
                                   "txt:-"], capture_output=True, text=True, check=True,
                                  timeout=test_deadline()).stdout
        found = set()
        for line in text.splitlines()[1:]:
            # "0,0: (31,111,200)  #1F6FC8  srgb(31,111,200)"
            found.add(tuple(int(float(v)) for v in line.split("(", 1)[1].split(")", 1)[0].split(",")[:3]))
        return found
