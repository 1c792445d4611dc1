"""The example reply of README.md, served as it stands, installs its update.

The test takes the README's one xml block, puts the loopback server where the
example names its server and the package's signature by the build's test key
where the example asks for it, serves the demo's package beside it, and lets a
silent `veclient -update` install it.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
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


def readme_example():
    """The README's one fenced xml block."""
    with open(os.environ["README"], encoding="utf-8") as f:
        blocks = re.findall(r"^```xml\n(.*?)^```$", f.read(), re.MULTILINE | re.DOTALL)
    if len(blocks) != 1:
        raise AssertionError("README.md should hold exactly one xml block, holds %d" % len(blocks))
    return blocks[0]


def demo_package():
    """The demo's package entry, the one the example's update names."""
    with open(os.path.join(TESTING_DIR, "update_server", "demo", "scenario.json"), encoding="utf-8") as f:
        return json.load(f)["packages"][PACKAGE]


def signature_hex(data):
    """The package signature as the README makes it: RSA over SHA-1, hexadecimal."""
    signed = subprocess.run(["openssl", "dgst", "-sha1", "-sign", SIGNING_KEY], input=data, capture_output=True,
                            check=True, timeout=test_deadline())
    return signed.stdout.hex()


class ReadmeExampleReply(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="ve-readme-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.env = dict(os.environ)
        for name in ("HOME", "XDG_CONFIG_HOME", "TMPDIR", "XDG_RUNTIME_DIR"):
            self.env[name] = os.path.join(self.root, name.lower())
            os.makedirs(self.env[name], mode=0o700)
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.log = os.path.join(self.root, "veclient.log")

        package = demo_package()
        document = readme_example()
        self.assertIn(SIGNATURE_PLACE, document)
        document = document.replace(SIGNATURE_PLACE, signature_hex(package["content"].encode("utf-8")))
        document = document.replace(EXAMPLE_SERVER, "{base}")
        self.server = UpdateServer(os.path.join(self.root, "server"), SIGNING_KEY,
                                   {"replies": [{"document": document}], "packages": {PACKAGE: package}})
        self.server.start()
        self.addCleanup(self.server.stop)

    def veclient(self, mode, version):
        """A silent run for DEMO-PEN at version; its exit code."""
        command = [VECLIENT, mode, "-s", "-k", KEY, "-pc", "DEMO-PEN", "-v", version,
                   "-url", self.server.http_url + "/api", "-log", self.log, "-to", str(int(test_deadline()))]
        with open(os.path.join(self.root, "output.txt"), "ab") as output:
            return subprocess.run(command, env=self.env, cwd=self.root, stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=output, timeout=test_deadline()).returncode

    def recorded_version(self):
        path = os.path.join(self.env["XDG_CONFIG_HOME"], "Vellora", "Client.conf")
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as f:
            found = re.search(r"^CurrentVersion\\DEMO-PEN\\Version\\Version=(.*)$", f.read(), re.MULTILINE)
        return found.group(1) if found else None

    def test_the_example_installs_and_records_the_new_version(self):
        code = self.veclient("-update", "1.0")
        with open(self.log, encoding="utf-8", errors="replace") as f:
            log = f.read()
        self.assertEqual(code, 0, log)

        with open(os.path.join(self.env["HOME"], "demo-pen-driver.txt"), encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("Demo pen driver 2.0 installed"))
        self.assertEqual(self.recorded_version(), "2.0")

        # The next run asks about the version the update recorded.
        self.server.clear_requests()
        self.veclient("-check", "1.0")
        (request,) = self.server.requests()
        self.assertIn(["productVersion", "2.0"], request["queryItems"])


if __name__ == "__main__":
    unittest.main()
