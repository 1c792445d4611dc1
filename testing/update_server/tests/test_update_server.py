"""Self-tests of the loopback update server: real server process, real
sockets, signatures checked with the openssl tool, https checked with curl."""

import hashlib
import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from harness import UpdateServer  # noqa: E402
from testdeadline import test_deadline, wait_for  # noqa: E402

USER_AGENT = "Vellora Client 1.3.3 (Linux)"


def reply(**fields):
    """A complete reply for product P1 version 1.0, with `fields` on top."""
    base = {"status": 0, "statusMessage": "OK",
            "product": {"code": "P1", "name": "Pen", "image": "{base}/icons/P1.png"},
            "version": {"code": "V1", "name": "One", "version": "1.0"},
            "updates": [], "messages": []}
    base.update(fields)
    return base


class UpdateServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="update-server-test-")
        cls.env = dict(os.environ, HOME=cls.tmp, XDG_CONFIG_HOME=cls.tmp, TMPDIR=cls.tmp,
                       XDG_RUNTIME_DIR=cls.tmp)
        cls.key = os.path.join(cls.tmp, "signing-private.pem")
        cls.public_key = os.path.join(cls.tmp, "signing-public.pem")
        subprocess.run(["openssl", "genrsa", "-out", cls.key, "2048"], check=True,
                       capture_output=True)
        subprocess.run(["openssl", "rsa", "-in", cls.key, "-pubout", "-out", cls.public_key],
                       check=True, capture_output=True)
        cls.server = UpdateServer(os.path.join(cls.tmp, "state"), cls.key).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.tmp)

    def setUp(self):
        self.server.clear_requests()

    def open(self, target, method="GET", headers=()):
        """Sends a plain HTTP request (redirections not followed); the body is
        left to read."""
        connection = http.client.HTTPConnection("127.0.0.1", self.server.ready["http"],
                                                timeout=test_deadline())
        self.addCleanup(connection.close)
        connection.request(method, target, headers={"User-Agent": USER_AGENT, **dict(headers)})
        return connection.getresponse()

    def get(self, target, headers=()):
        response = self.open(target, headers=headers)
        return response, response.read()

    def wait_for_requests(self, count):
        wait_for(lambda: len(self.server.requests()) >= count, "the server to see %d requests" % count)

    def openssl_verifies(self, data, signature_hex, digest):
        data_path = os.path.join(self.tmp, "signed-data")
        signature_path = os.path.join(self.tmp, "signature")
        with open(data_path, "wb") as f:
            f.write(data)
        with open(signature_path, "wb") as f:
            f.write(bytes.fromhex(signature_hex))
        result = subprocess.run(["openssl", "dgst", "-" + digest, "-verify", self.public_key,
                                 "-signature", signature_path, data_path], capture_output=True)
        return result.returncode == 0

    def test_reply_and_package_are_signed_so_openssl_verifies_them(self):
        self.server.set_scenario({
            "replies": [reply(updates=[{"title": "New", "code": "U1", "type": 1,
                                        "package": "pen 2.0.run", "mandatory": True}])],
            "packages": {"pen 2.0.run": {"size": 300000, "checksumType": "sha256"}}})
        response, body = self.get("/api?key=k&productCode=P1&productVersion=1.0")
        self.assertEqual(response.status, 200)
        self.assertEqual(response.getheader("Vellora-checksum"), hashlib.sha1(body).hexdigest())
        self.assertTrue(self.openssl_verifies(body, response.getheader("Vellora-signature"),
                                              "sha1"))
        self.assertFalse(self.openssl_verifies(body + b" ",
                                               response.getheader("Vellora-signature"), "sha1"))

        document = ElementTree.fromstring(body)
        self.assertEqual([e.tag for e in document],
                         ["status", "product", "version", "updates", "messages"])
        self.assertEqual(document.findtext("product/image"),
                         self.server.http_url + "/icons/P1.png")
        update = document.find("updates/update")
        self.assertEqual(update.findtext("mandatory"), "1")
        link = update.findtext("file")
        self.assertEqual(link, self.server.http_url + "/packages/pen%202.0.run")
        _, package = self.get(link[len(self.server.http_url):])
        self.assertEqual(len(package), 300000)
        self.assertEqual(update.findtext("file_size"), "300000")
        self.assertEqual(update.findtext("checksum/type"), "sha256")
        self.assertEqual(update.findtext("checksum/value"), hashlib.sha256(package).hexdigest())
        self.assertTrue(self.openssl_verifies(package, update.findtext("signature"), "sha512"))

    def test_requests_are_recorded_in_order_with_their_raw_query(self):
        self.server.set_scenario({"replies": [reply()]})
        queries = ["key=a+b&id=1&os=Linux&arch=x86_64%0A&custom=&ident=&productCode=P1",
                   "key=k&versionCode=VC%26%3D%23",
                   "z=1&a=2&m=3"]
        for query in queries:
            self.get("/api?" + query)
        recorded = self.server.requests()
        self.assertEqual([r["query"] for r in recorded], queries)
        self.assertEqual([r["path"] for r in recorded], ["/api"] * 3)
        self.assertEqual(recorded[0]["queryItems"][:4],
                         [["key", "a+b"], ["id", "1"], ["os", "Linux"], ["arch", "x86_64\n"]])
        self.assertEqual(recorded[1]["queryItems"][1], ["versionCode", "VC&=#"])
        self.assertEqual([k for k, _ in recorded[2]["queryItems"]], ["z", "a", "m"])
        self.assertTrue(all(r["userAgent"] == USER_AGENT for r in recorded))
        self.assertIn(["User-Agent", USER_AGENT], recorded[0]["headers"])

        with open(self.server.ready["requestsLog"], encoding="utf-8") as f:
            logged = [json.loads(line) for line in f]
        self.assertEqual([r["query"] for r in logged[-3:]], queries)

    def test_manager_mode_answers_each_version_by_its_query(self):
        self.server.set_scenario({"replies": [
            reply(match={"versionCode": "VC9"}, product={"code": "P9"}),
            reply(match={"productCode": "P2", "productVersion": "2.0"}, product={"code": "P2"}),
            reply(match={"productCode": "P2"}, product={"code": "P2-other"}),
        ]})
        cases = [("versionCode=VC9", "P9"),
                 ("productCode=P2&productVersion=2.0", "P2"),
                 ("productCode=P2&productVersion=3.0", "P2-other")]
        for query, product in cases:
            _, body = self.get("/api?key=k&" + query)
            self.assertEqual(ElementTree.fromstring(body).findtext("product/code"), product)
        response, _ = self.get("/api?key=k&productCode=P3&productVersion=1.0")
        self.assertEqual(response.status, 404)

    def test_a_delayed_reply_arrives_after_a_later_request(self):
        self.server.set_scenario({"replies": [
            reply(match={"productCode": "slow"}, delaySeconds=2.5),
            reply(match={"productCode": "fast"})]})
        finished = []

        def fetch(code):
            self.get("/api?productCode=" + code)
            finished.append(code)
        slow = threading.Thread(target=fetch, args=("slow",))
        slow.start()
        self.wait_for_requests(1)
        fetch("fast")
        slow.join()
        self.assertEqual(finished, ["fast", "slow"])
        self.assertEqual([r["query"] for r in self.server.requests()],
                         ["productCode=slow", "productCode=fast"])

    def test_reply_faults_spoil_exactly_what_they_name(self):
        def checksum_ok(body, headers):
            return headers.get("Vellora-checksum") == hashlib.sha1(body).hexdigest()

        def signature_ok(body, headers):
            return self.openssl_verifies(body, headers.get("Vellora-signature") or "", "sha1")

        def well_formed(body):
            try:
                ElementTree.fromstring(body)
                return True
            except ElementTree.ParseError:
                return False
        # fault: (checksum header, signature header, checksum matches, signature
        # verifies, well-formed)
        cases = {
            "missing-checksum": (None, "hex", False, True, True),
            "empty-checksum": ("", "hex", False, True, True),
            "bad-checksum": ("hex", "hex", False, True, True),
            "upper-checksum": ("HEX", "hex", False, True, True),
            "missing-signature": ("hex", None, True, False, True),
            "empty-signature": ("hex", "", True, False, True),
            "bad-signature": ("hex", "hex", True, False, True),
            "tampered-body": ("hex", "hex", False, False, True),
            "malformed-xml": ("hex", "hex", True, True, False),
        }

        def shape(value):
            if value is None or value == "":
                return value
            return "HEX" if value.upper() == value else "hex"
        for fault, expected in cases.items():
            with self.subTest(fault=fault):
                self.server.set_scenario({"replies": [reply(faults=[fault])]})
                response, body = self.get("/api?key=k")
                headers = {k: v for k, v in response.getheaders()}
                checksum = headers.get("Vellora-checksum")
                self.assertEqual((shape(checksum), shape(headers.get("Vellora-signature")),
                                  checksum_ok(body, headers), signature_ok(body, headers),
                                  well_formed(body)), expected)
                if fault == "upper-checksum":
                    self.assertEqual(checksum.lower(), hashlib.sha1(body).hexdigest())

    def test_an_oversized_signature_header_keeps_the_signature_in_front(self):
        for length in (60000, 10):  # http.client reads header lines of up to 64 KiB
            with self.subTest(length=length):
                self.server.set_scenario({"replies": [reply(signatureHeaderBytes=length)]})
                response, body = self.get("/api?key=k")
                signature = response.getheader("Vellora-signature")
                self.assertEqual(len(signature), max(length, 512))  # 2048-bit key: 512 hex digits
                self.assertTrue(self.openssl_verifies(body, signature[:512], "sha1"))
                self.assertEqual(set(signature[512:]), set("0") if length > 512 else set())

    def test_status_codes_and_redirects(self):
        self.server.set_scenario({
            "replies": [reply(match={"case": "404"}, httpStatus=404),
                        reply(match={"case": "500"}, httpStatus=500),
                        reply(match={"case": "302"}, redirect="{https}/api?moved=1")],
            "packages": {"gone.bin": {"content": "x", "httpStatus": 404}}})
        for case in ("404", "500"):
            response, _ = self.get("/api?case=" + case)
            self.assertEqual(response.status, int(case))
            self.assertIsNone(response.getheader("Vellora-checksum"))
        response, _ = self.get("/api?case=302")
        self.assertEqual(response.status, 302)
        self.assertEqual(response.getheader("Location"), self.server.https_url + "/api?moved=1")
        response, _ = self.get("/packages/gone.bin")
        self.assertEqual(response.status, 404)

    def test_slow_endless_and_dropped_bodies(self):
        content = "0123456789" * 2000
        self.server.set_scenario({"packages": {
            "slow.bin": {"content": content, "slow": {"chunkBytes": 4096,
                                                      "intervalSeconds": 0.01}},
            "endless.bin": {"content": "start", "endless": True},
            "dropped.bin": {"size": 100000, "dropAfterBytes": 50000},
            "tampered.bin": {"content": content, "faults": ["tampered-body"]}}})
        _, body = self.get("/packages/slow.bin")
        self.assertEqual(body, content.encode())
        _, body = self.get("/packages/tampered.bin")
        self.assertEqual(len(body), len(content))
        self.assertNotEqual(body, content.encode())

        response = self.open("/packages/endless.bin")
        self.assertIsNone(response.getheader("Content-Length"))
        endless = response.read(64 * 1024)
        self.assertEqual(len(endless), 64 * 1024)  # far beyond the content
        self.assertTrue(endless.startswith(b"start"))

        received = bytearray()
        response = self.open("/packages/dropped.bin")
        self.assertEqual(response.getheader("Content-Length"), "100000")
        with self.assertRaises((http.client.IncompleteRead, ConnectionResetError)):
            while True:
                piece = response.read1(65536)
                if not piece:
                    break
                received += piece
            response.read()
        self.assertLessEqual(len(received), 50000)

    def test_a_body_can_end_short_of_its_announced_length(self):
        self.server.set_scenario({"packages": {
            "short.bin": {"content": "0123456789", "announcedBytes": 11}}})
        response, body = self.get("/packages/short.bin")
        self.assertEqual(response.getheader("Content-Length"), "11")
        self.assertEqual(response.getheader("Transfer-Encoding"), "chunked")
        self.assertEqual(body, b"0123456789")

    def test_the_first_requests_can_be_reset_unanswered(self):
        self.server.set_scenario({"packages": {
            "flaky.bin": {"content": "body", "resetFirstRequests": 2}}})
        for _ in range(2):  # and again once the request log is cleared
            for _ in range(2):
                with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError)):
                    self.get("/packages/flaky.bin")
            _, body = self.get("/packages/flaky.bin")
            self.assertEqual(body, b"body")
            self.server.clear_requests()

    def test_extra_headers_go_with_every_answer_in_order(self):
        cookies = [["Set-Cookie", "a=1; Path=/"], ["Set-Cookie", "b=2"]]
        self.server.set_scenario({
            "replies": [reply(match={"case": "302"}, redirect="{base}/api",
                              headers=[["X-Moved", "{base}"]])],
            "packages": {"c.txt": {"content": "x", "headers": cookies},
                         "gone.txt": {"content": "x", "httpStatus": 404,
                                      "headers": [["X-Gone", "yes"]]}}})
        response, body = self.get("/packages/c.txt")
        self.assertEqual(body, b"x")
        self.assertEqual(response.msg.get_all("Set-Cookie"), ["a=1; Path=/", "b=2"])
        response, _ = self.get("/packages/gone.txt")
        self.assertEqual((response.status, response.getheader("X-Gone")), (404, "yes"))
        response, _ = self.get("/api?case=302")
        self.assertEqual((response.status, response.getheader("X-Moved")),
                         (302, self.server.http_url))

    def test_https_is_trusted_inside_the_ca_wrapper_only(self):
        url = self.server.https_url + "/icons/P1.png"
        curl = ["curl", "--silent", "--show-error", "--output", "-", url]
        outside = subprocess.run(curl, capture_output=True, env=self.env)
        self.assertEqual(outside.returncode, 60, outside.stderr)  # peer certificate untrusted
        inside = subprocess.run(self.server.with_test_ca(curl), capture_output=True,
                                env=self.env)
        self.assertEqual(inside.returncode, 0, inside.stderr)
        self.assertTrue(inside.stdout.startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertEqual([r["listener"] for r in self.server.requests()], ["https"])
        for_localhost = subprocess.run(
            self.server.with_test_ca(curl[:-1] + [url.replace("127.0.0.1", "localhost")]),
            capture_output=True, env=self.env)
        self.assertEqual(for_localhost.returncode, 0, for_localhost.stderr)

    def test_a_large_package_streams_with_flat_server_memory(self):
        size = 50 * 1024 * 1024
        self.server.set_scenario({"replies": [reply(updates=[{"package": "big.bin"}])],
                                  "packages": {"big.bin": {"size": size}}})
        before = peak_memory_kib(self.server.pid)
        _, body = self.get("/api?key=k")  # makes the server hash the whole package
        expected = ElementTree.fromstring(body).findtext("updates/update/checksum/value")
        response = self.open("/packages/big.bin")
        digest, received = hashlib.sha1(), 0
        while piece := response.read(1 << 20):
            digest.update(piece)
            received += len(piece)
        self.assertEqual(received, size)
        self.assertEqual(digest.hexdigest(), expected)
        self.assertLess(peak_memory_kib(self.server.pid) - before, 16 * 1024)

    def test_scenario_switch_is_checked_and_requests_can_be_cleared(self):
        good = {"replies": [reply(statusMessage="first")]}
        self.server.set_scenario(good)
        for bad in ({"replies": [{"statu": 0}]},
                    {"replies": [reply(faults=["no-such-fault"])]},
                    {"replies": [reply(httpStatus="404")]},
                    {"replies": [reply(signatureHeaderBytes=-1)]},
                    {"packages": {"p": {"size": 1, "slow": {"chunkBytes": 0}}}},
                    {"replies": [reply(updates=[{"package": "missing.bin"}])]},
                    {"packages": {"p": {"size": 1, "content": "x"}}},
                    {"packages": {"p": {"size": 1, "headers": [["X-Only-A-Name"]]}}},
                    {"icons": {"i.png": {"headers": [["X-A", "1\r\nX-B: 2"]]}}}):
            with self.subTest(bad=bad), self.assertRaises(Exception) as raised:
                self.server.set_scenario(bad)
            self.assertEqual(getattr(raised.exception, "code", None), 400)
        _, current = self.get("/_control/scenario",
                              {"X-Control-Token": self.server.control_token})
        self.assertEqual(json.loads(current), good)
        _, body = self.get("/api")
        self.assertEqual(ElementTree.fromstring(body).findtext("status/message"), "first")
        self.assertEqual(len(self.server.requests()), 1)  # control requests are not recorded
        self.server.clear_requests()
        self.assertEqual(self.server.requests(), [])


    def test_control_requests_without_the_token_are_refused(self):
        self.server.set_scenario({"replies": [reply()]})
        token = self.server.control_token
        for method, endpoint in (("GET", "scenario"), ("POST", "scenario"),
                                 ("GET", "requests"), ("DELETE", "requests")):
            for headers in ({}, {"X-Control-Token": ""}, {"X-Control-Token": token[:-1]},
                            {"X-Control-Token": token + "0"}):
                with self.subTest(method=method, endpoint=endpoint, headers=headers):
                    response = self.open("/_control/" + endpoint, method, headers)
                    self.assertEqual(response.status, 403)
                    self.assertNotIn(token.encode("ascii"), response.read())
        response, _ = self.get("/api")
        self.assertEqual(response.status, 200)  # the scenario stayed
        self.assertEqual([r["path"] for r in self.server.requests()], ["/api"])  # so did the log


def peak_memory_kib(pid):
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM for %d" % pid)


if __name__ == "__main__":
    unittest.main()
