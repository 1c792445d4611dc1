"""Starts and stops the loopback update server from Python tests.

    with UpdateServer(state_dir, signing_key, scenario) as server:
        urllib.request.urlopen(server.http_url + "/api?...")
        server.requests()
"""

import json
import os
import subprocess
import sys
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from testdeadline import test_deadline, wait_for  # noqa: E402

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "server.py")
WITH_TEST_CA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "with_test_ca.sh")
CONTROL_TOKEN_HEADER = "X-Control-Token"


class UpdateServer:
    def __init__(self, state_dir, signing_key, scenario=None):
        self.state_dir = state_dir
        self._arguments = [sys.executable, SERVER, "--state-dir", state_dir,
                           "--signing-key", signing_key, "--exit-with-parent"]
        if scenario is not None:
            path = os.path.join(state_dir, "scenario.json")
            os.makedirs(state_dir, exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                json.dump(scenario, f)
            self._arguments += ["--scenario", path]
        self._process = None
        self.ready = None

    def start(self):
        ready_path = os.path.join(self.state_dir, "ready.json")
        if os.path.exists(ready_path):
            os.remove(ready_path)
        self._process = subprocess.Popen(self._arguments, stdout=subprocess.DEVNULL)
        try:
            wait_for(lambda: self._ready(ready_path), "the update server to be ready")
        except AssertionError:
            self.stop()
            raise
        with open(ready_path, encoding="utf-8") as f:
            self.ready = json.load(f)
        return self

    def _ready(self, ready_path):
        if self._process.poll() is not None:
            raise RuntimeError("update server exited with %d" % self._process.returncode)
        return os.path.exists(ready_path)

    def stop(self):
        if self._process is None:
            return
        self._process.terminate()
        try:
            self._process.wait(timeout=test_deadline(10))
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        self._process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def pid(self):
        return self._process.pid

    @property
    def http_url(self):
        return self.ready["httpUrl"]

    @property
    def https_url(self):
        return self.ready["httpsUrl"]

    @property
    def ca_cert(self):
        return self.ready["caCert"]

    @property
    def control_token(self):
        return self.ready["controlToken"]

    def with_test_ca(self, command):
        """`command` wrapped so that it trusts this server's test CA."""
        return [WITH_TEST_CA, self.ca_cert, "--"] + list(command)

    def _control(self, method, endpoint, value=None):
        data = None if value is None else json.dumps(value).encode("utf-8")
        request = urllib.request.Request(self.http_url + "/_control/" + endpoint, data=data,
                                         method=method,
                                         headers={CONTROL_TOKEN_HEADER: self.control_token})
        with urllib.request.urlopen(request, timeout=test_deadline()) as reply:
            return json.load(reply)

    def set_scenario(self, scenario):
        self._control("POST", "scenario", scenario)

    def requests(self):
        return self._control("GET", "requests")["requests"]

    def clear_requests(self):
        self._control("DELETE", "requests")
