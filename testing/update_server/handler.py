"""HTTP request handling: the control endpoints under /_control/, package
files under /packages/, icons under /icons/, and reply documents on every
other path."""

import hmac
import json
from http.server import BaseHTTPRequestHandler
from urllib.parse import unquote

import document
import faults
import responder
from content import icon_png
from recorder import query_items

CONTROL = "/_control/"
CONTROL_TOKEN_HEADER = "X-Control-Token"
PACKAGES = "/packages/"
ICONS = "/icons/"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in two writes: with Nagle's algorithm on, a
    # kept-alive connection would hold the body until the client's delayed
    # acknowledgement of the headers, some 40 ms per reply.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass  # every request goes to the request log instead

    def do_GET(self):
        self._dispatch()

    do_POST = do_PUT = do_DELETE = do_GET

    def _read_body(self):
        return self.rfile.read(int(self.headers.get("Content-Length", 0) or 0))

    def _dispatch(self):
        app = self.server.app
        try:
            body = self._read_body()
            path, _, raw_query = self.path.partition("?")
            if path.startswith(CONTROL):
                self._control(path[len(CONTROL):], body)
                return
            app.recorder.record(self.server.name, self.command, self.path, self.headers)
            scenario = app.scenario
            urls = app.urls(self.server.name)
            behaviour, make_body = self._resource(scenario, path, raw_query, urls)
            if behaviour is None:
                responder.send_simple(self, 404, [("Content-Type", "text/plain")],
                                      b"nothing in the scenario for this request\n")
                return
            if app.recorder.count(path) <= behaviour.get("resetFirstRequests", 0):
                responder.reset_connection(self)
                return
            responder.respond(self, app.stop, document.substitute(behaviour, urls), make_body)
        except OSError:  # the client went away (TLS errors are OSErrors too)
            self.close_connection = True

    def _resource(self, scenario, path, raw_query, urls):
        """(behaviour, body maker) for the request, or (None, None)."""
        if path.startswith(PACKAGES):
            package = scenario.packages.get(unquote(path[len(PACKAGES):]))
            if package is None:
                return None, None

            def package_body():
                chunks = package.chunks()
                if "tampered-body" in package.spec.get("faults", ()):
                    chunks = faults.tampered(chunks)
                content_type = package.spec.get("contentType", "application/octet-stream")
                return [("Content-Type", content_type)], package.size, chunks
            return package.spec, package_body
        if path.startswith(ICONS):
            name = unquote(path[len(ICONS):])
            spec = scenario.icon_spec(name)

            def icon_body():
                png = icon_png(name, int(spec.get("pixels", 16)))
                if "tampered-body" in spec.get("faults", ()):
                    png = b"".join(faults.tampered([png]))
                return [("Content-Type", "image/png")], len(png), [png]
            return spec, icon_body
        reply = scenario.reply_for(query_items(raw_query))
        if reply is None:
            return None, None

        def reply_body():
            xml = document.build(reply, scenario.packages, self.server.app.signer, urls)
            headers, xml = faults.signed_reply(xml, reply.get("faults", ()),
                                               self.server.app.signer,
                                               reply.get("signatureHeaderBytes"))
            return headers, len(xml), [xml]
        return reply, reply_body

    def _send_json(self, status, value):
        responder.send_simple(self, status, [("Content-Type", "application/json")],
                              json.dumps(value).encode("utf-8"))

    def _control(self, endpoint, body):
        app = self.server.app
        token = self.headers.get(CONTROL_TOKEN_HEADER, "")
        if not hmac.compare_digest(token.encode("utf-8"), app.control_token.encode("ascii")):
            self._send_json(403, {"error": "missing or wrong control token"})
            return
        if endpoint == "scenario" and self.command == "GET":
            self._send_json(200, app.scenario.data)
        elif endpoint == "scenario" and self.command == "POST":
            try:
                app.set_scenario(json.loads(body.decode("utf-8")))
            except (ValueError, TypeError, KeyError, OSError) as error:
                self._send_json(400, {"error": str(error)})
                return
            self._send_json(200, {"ok": True})
        elif endpoint == "requests" and self.command == "GET":
            self._send_json(200, {"requests": app.recorder.requests()})
        elif endpoint == "requests" and self.command == "DELETE":
            app.recorder.clear()
            self._send_json(200, {"ok": True})
        else:
            self._send_json(404, {"error": "unknown control endpoint"})
