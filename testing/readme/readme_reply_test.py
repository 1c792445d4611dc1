"""The example reply of README.md, served as it stands, installs its update.

The README's one xml block is served with the demo's package, the package's
values made by the README's own commands with the build's test key as
"server-private.pem", and the loopback server (or, for the README's header
commands, a plain file server) standing where the example names its server.
A silent `veclient -update` must install it and record the new version.
"""

import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

TESTING_DIR = os.environ["TESTING_DIR"]
sys.path.insert(0, TESTING_DIR)
sys.path.insert(0, os.path.join(TESTING_DIR, "update_server"))
from harness import UpdateServer  # noqa: E402
from testdeadline import test_deadline  # noqa: E402

VECLIENT = os.environ["VECLIENT"]
SIGNING_KEY = os.environ["SIGNING_KEY"]
EXAMPLE_SERVER = "https://updates.example.com"
SIGNATURE_PLACE = "SIGNATURE-OF-THE-PACKAGE"
PACKAGE = "demo-pen-2.0.sh"
KEY = "README-KEY"


def readme_text():
    with open(os.environ["README"], encoding="utf-8") as f:
        return f.read()


def readme_example():
    """The README's one fenced xml block."""
    blocks = re.findall(r"^```xml\n(.*?)^```$", readme_text(), re.MULTILINE | re.DOTALL)
    if len(blocks) != 1:
        raise AssertionError("README.md should hold exactly one xml block, holds %d" % len(blocks))
    return blocks[0]


def readme_command(comment):
    """The README's shell line that ends in "# <comment>", without the comment."""
    lines = re.findall(r"^(\S.*?)\s+# %s$" % re.escape(comment), readme_text(), re.MULTILINE)
    if len(lines) != 1:
        raise AssertionError("README.md should hold one command marked %r, holds %d" % (comment, len(lines)))
    return lines[0]


def demo_package():
    """The demo's package entry, the one the example's update names."""
    with open(os.path.join(TESTING_DIR, "update_server", "demo", "scenario.json"), encoding="utf-8") as f:
        return json.load(f)["packages"][PACKAGE]


class StaticFiles(http.server.BaseHTTPRequestHandler):
    """Answers GET with a file of the served directory and the headers stored beside it."""

    def do_GET(self):
        name = os.path.basename(self.path.split("?")[0])
        path = os.path.join(self.server.directory, name)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        for header, value in self.server.headers.get(name, {}).items():
            self.send_header(header, value)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


class ReadmeExampleReply(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="ve-readme-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.env = dict(os.environ)
        for name in ("HOME", "XDG_CONFIG_HOME", "TMPDIR", "XDG_RUNTIME_DIR"):
            self.env[name] = os.path.join(self.root, name.lower())
            os.makedirs(self.env[name], mode=0o700)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            self.env.pop(name, None)
        self.log = os.path.join(self.root, "veclient.log")
        # The server side, as the README's commands expect it.
        self.served = os.path.join(self.root, "served")
        os.mkdir(self.served)
        shutil.copy(SIGNING_KEY, os.path.join(self.served, "server-private.pem"))
        self.package = demo_package()
        with open(os.path.join(self.served, "package.run"), "w", encoding="utf-8") as f:
            f.write(self.package["content"])

    def run_readme_command(self, comment):
        """The output of the README's command marked comment, run where the server's files are."""
        done = subprocess.run(["bash", "-o", "pipefail", "-c", readme_command(comment)], cwd=self.served,
                              capture_output=True, text=True, check=True, timeout=test_deadline())
        return done.stdout.strip()

    def signed_example(self, server_url):
        """The README's example for a server at server_url, with the package's values made by the README."""
        document = readme_example()
        self.assertIn(SIGNATURE_PLACE, document)
        checksum = self.run_readme_command("<checksum><value>")
        self.assertIn("<value>%s</value>" % checksum, document)
        document = document.replace(SIGNATURE_PLACE, self.run_readme_command("<signature>"))
        return document.replace(EXAMPLE_SERVER, server_url)

    def veclient(self, mode, version, endpoint):
        """A silent run for DEMO-PEN at version; its exit code. Its watchdog ends it before the wait does."""
        command = [VECLIENT, mode, "-s", "-k", KEY, "-pc", "DEMO-PEN", "-v", version, "-url", endpoint,
                   "-log", self.log, "-to", str(int(test_deadline()))]
        with open(os.path.join(self.root, "output.txt"), "ab") as output:
            return subprocess.run(command, env=self.env, cwd=self.root, stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=output, timeout=2 * test_deadline()).returncode

    def recorded_version(self):
        path = os.path.join(self.env["XDG_CONFIG_HOME"], "Vellora", "Client.conf")
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as f:
            found = re.search(r"^CurrentVersion\\DEMO-PEN\\Version\\Version=(.*)$", f.read(), re.MULTILINE)
        return found.group(1) if found else None

    def assertInstalls(self, endpoint):
        code = self.veclient("-update", "1.0", endpoint)
        with open(self.log, encoding="utf-8", errors="replace") as f:
            self.assertEqual(code, 0, f.read())
        with open(os.path.join(self.env["HOME"], "demo-pen-driver.txt"), encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("Demo pen driver 2.0 installed"))
        self.assertEqual(self.recorded_version(), "2.0")

    def test_served_by_the_loopback_server_it_installs_and_records_the_new_version(self):
        server = UpdateServer(os.path.join(self.root, "server"), SIGNING_KEY,
                              {"replies": [{"document": self.signed_example("{base}")}],
                               "packages": {PACKAGE: self.package}})
        server.start()
        self.addCleanup(server.stop)
        self.assertInstalls(server.http_url + "/api")

        # The next run asks about the version the update recorded.
        server.clear_requests()
        self.veclient("-check", "1.0", server.http_url + "/api")
        (request,) = server.requests()
        self.assertIn(["productVersion", "2.0"], request["queryItems"])

    def test_with_headers_made_by_the_readme_commands_it_installs(self):
        files = http.server.ThreadingHTTPServer(("127.0.0.1", 0), StaticFiles)
        files.directory = self.served
        files.headers = {}
        threading.Thread(target=files.serve_forever, daemon=True).start()
        self.addCleanup(files.server_close)
        self.addCleanup(files.shutdown)
        url = "http://127.0.0.1:%d" % files.server_address[1]

        shutil.copy(os.path.join(self.served, "package.run"), os.path.join(self.served, PACKAGE))
        with open(os.path.join(self.served, "reply.xml"), "w", encoding="utf-8") as f:
            f.write(self.signed_example(url))
        reply_headers = {name: self.run_readme_command(name) for name in ("Vellora-checksum", "Vellora-signature")}
        files.headers = {"api": reply_headers}
        os.rename(os.path.join(self.served, "reply.xml"), os.path.join(self.served, "api"))
        self.assertInstalls(url + "/api")


if __name__ == "__main__":
    unittest.main()
