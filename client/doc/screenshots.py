#!/usr/bin/env python3
"""Remakes the README's pictures of the update question and the progress window:
veclient runs on a private X server against the loopback update server.
    client/doc/screenshots.py [build]"""

import json
import os
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
sys.path.insert(0, os.path.join(SOURCE, "testing", "update_server"))
sys.path.insert(0, os.path.join(SOURCE, "client", "app", "tests", "e2e"))
from display import PrivateDisplay  # noqa: E402
from harness import UpdateServer  # noqa: E402

TITLE = "^Vellora Demo Pen - Update Client$"


def screen_shot(display, path):
    """The screen cut to what is shown on it (there is no window manager),
    once something is drawn there."""
    env = dict(os.environ, DISPLAY=display.name)
    for _ in range(50):
        screen = subprocess.run(["import", "-window", "root", "png:-"], env=env, check=True,
                                capture_output=True).stdout
        subprocess.run(["convert", "png:-", "-trim", "+repage", path], input=screen, check=True,
                       stderr=subprocess.DEVNULL)
        width = subprocess.run(["identify", "-format", "%w", path], capture_output=True, text=True).stdout
        if int(width or 0) > 100:
            return
        time.sleep(0.2)
    raise RuntimeError("nothing shown for " + path)


def main():
    with open(os.path.join(SOURCE, "testing", "update_server", "demo", "scenario.json")) as f:
        scenario = json.load(f)
    package = scenario["packages"]["demo-pen-2.0.sh"]
    package["content"] = package["content"].replace("#!/bin/sh\n", "#!/bin/sh\n" + "#" * 2000000 + "\n", 1)
    package["slow"] = {"chunkBytes": 65536, "intervalSeconds": 0.1}
    root = tempfile.mkdtemp(prefix="ve-shots-")
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    for name in ("HOME", "XDG_CONFIG_HOME", "TMPDIR", "XDG_RUNTIME_DIR"):
        env[name] = os.path.join(root, name.lower())
        os.makedirs(env[name], mode=0o700)
    with UpdateServer(os.path.join(root, "server"), os.path.join(BUILD, "keys", "signing-private.pem"),
                      scenario) as server, PrivateDisplay() as display:
        env["DISPLAY"] = display.name
        run = subprocess.Popen([os.path.join(BUILD, "bin", "veclient"), "-update", "-k", "DEMO-KEY",
                                "-pc", "DEMO-PEN", "-v", "1.0", "-url", server.http_url + "/api",
                                "-pk", os.path.join(BUILD, "keys", "signing-public.pem")], env=env, cwd=root)
        question = display.xdotool("search", "--sync", "--onlyvisible", "--name", TITLE).stdout.split()[0]
        time.sleep(1)
        screen_shot(display, os.path.join(SOURCE, "client", "doc", "update-question.png"))
        display.xdotool("key", "--window", question, "Return")
        for _ in range(200):
            shown = display.xdotool("search", "--onlyvisible", "--name", TITLE).stdout.split()
            progress = [w for w in shown if w != question]
            if progress:
                screen_shot(display, os.path.join(SOURCE, "client", "doc", "progress-window.png"))
                break
            time.sleep(0.05)
        run.kill()
        run.wait()


if __name__ == "__main__":
    main()
