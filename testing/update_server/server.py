#!/usr/bin/env python3
"""Loopback update server for the client's tests and the demo: plain http and
https on 127.0.0.1, replies driven by a scenario. See README.md."""

import argparse
import json
import os
import secrets
import signal
import ssl
import sys
import threading
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from certificates import make_certificates  # noqa: E402
from handler import Handler  # noqa: E402
from recorder import Recorder  # noqa: E402
from scenario import Scenario  # noqa: E402
from signing import Signer  # noqa: E402

TLS_HANDSHAKE_TIMEOUT = 30


class App:
    """State shared by both listeners."""

    def __init__(self, host, signer, recorder, scenario):
        self.host = host
        # Other local users reach the port too; only whoever can read
        # ready.json (in the 0700 state directory) may change the scenario.
        self.control_token = secrets.token_hex(16)
        self.signer = signer
        self.recorder = recorder
        self.scenario = scenario
        self.stop = threading.Event()
        self.ports = {}

    def set_scenario(self, data):
        self.scenario = Scenario(data)  # one assignment: requests see old or new

    def urls(self, listener):
        urls = {name: "%s://%s:%d" % (name, self.host, port) for name, port in self.ports.items()}
        urls["base"] = urls[listener]
        return urls


class Listener(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, app, name, port, tls_context=None):
        self.app = app
        self.name = name
        self.tls_context = tls_context
        super().__init__((app.host, port), Handler)

    def finish_request(self, request, client_address):
        if self.tls_context is None:
            super().finish_request(request, client_address)
            return
        # The handshake runs here, in the connection's own thread, so that a
        # client that stalls it holds up no one else.
        try:
            request.settimeout(TLS_HANDSHAKE_TIMEOUT)
            tls = self.tls_context.wrap_socket(request, server_side=True)
            tls.settimeout(None)
        except (OSError, ssl.SSLError):
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            tls.close()


def _parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--state-dir", required=True,
                        help="where ready.json and requests.jsonl are written")
    parser.add_argument("--signing-key", required=True,
                        help="PEM RSA private key that signs replies and packages")
    parser.add_argument("--scenario", help="JSON scenario file (default: empty scenario)")
    parser.add_argument("--bind", default="127.0.0.1",
                        help="IPv4 address to listen on (default 127.0.0.1); another "
                             "one only for a test network namespace")
    parser.add_argument("--http-port", type=int, default=0)
    parser.add_argument("--https-port", type=int, default=0)
    parser.add_argument("--exit-with-parent", action="store_true",
                        help="stop when the process that started the server ends")
    return parser.parse_args()


def _write_ready(path, ready):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(ready, f, indent=1)
    os.replace(temporary, path)


def main():
    args = _parse_arguments()
    args.state_dir = os.path.abspath(args.state_dir)
    os.makedirs(args.state_dir, mode=0o700, exist_ok=True)
    scenario_data = {}
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as f:
            scenario_data = json.load(f)
    ca_path, cert_path, key_path = make_certificates(os.path.join(args.state_dir, "tls"), args.bind)
    tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls_context.load_cert_chain(cert_path, key_path)

    log_path = os.path.join(args.state_dir, "requests.jsonl")
    app = App(args.bind, Signer(args.signing_key), Recorder(log_path), Scenario(scenario_data))
    listeners = [Listener(app, "http", args.http_port),
                 Listener(app, "https", args.https_port, tls_context)]
    for listener in listeners:
        app.ports[listener.name] = listener.server_address[1]
        threading.Thread(target=listener.serve_forever, name=listener.name,
                         daemon=True).start()

    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: app.stop.set())
    parent = os.getppid()
    ready = {"pid": os.getpid(), "http": app.ports["http"], "https": app.ports["https"],
             "httpUrl": app.urls("http")["base"], "httpsUrl": app.urls("https")["base"],
             "caCert": ca_path, "requestsLog": log_path, "controlToken": app.control_token}
    _write_ready(os.path.join(args.state_dir, "ready.json"), ready)
    print(json.dumps(ready), flush=True)

    while not app.stop.wait(0.5):
        if args.exit_with_parent and os.getppid() != parent:
            app.stop.set()
    for listener in listeners:
        listener.shutdown()
        listener.server_close()
    app.recorder.close()


if __name__ == "__main__":
    main()
