"""A -check run from request to exit code, against the loopback update server."""

import os
import socket
import unittest

from veclient_run import MESSAGE, UPDATE, VeclientTestCase, key_hashed, reply


class RequestFormat(VeclientTestCase):
    def test_query_keys_in_order_headers_and_log_without_keys(self):
        self.server.set_scenario({"replies": [reply()]})
        code = self.check("-t", "TESTKEY9", "-c", "a b+c&d", "-ident", "ID#1", key="SECRET KEY&1=2")
        self.assertEqual(code, 0)

        (request,) = self.server.requests()
        names = [name for name, _ in request["queryItems"]]
        self.assertEqual(names, ["key", "test", "id", "os", "arch", "lang", "custom", "ident",
                                 "productCode", "productVersion"])
        values = dict(request["queryItems"])
        self.assertEqual(values["key"], "SECRET KEY&1=2")
        self.assertEqual(values["test"], "TESTKEY9")
        self.assertEqual(values["custom"], "a b+c&d")
        self.assertEqual(values["ident"], "ID#1")
        self.assertEqual(values["productCode"], "P1")
        self.assertEqual(values["productVersion"], "1.0")
        self.assertRegex(values["id"], r"^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$")
        self.assertEqual(values["arch"], os.uname().machine + "\n")
        self.assertIn("+c", request["query"])  # a plus sign is sent as it is
        self.assertEqual(request["userAgent"], "Vellora Client 1.3.3 (Linux)")
        self.assertIn(["charset", "utf-8"], request["headers"])

        log = self.log_text()
        self.assertIn("LOG: WARNING: Running in HTTP mode \n", log)
        self.assertIn("LOG: REQUEST:  %s \n" % self.endpoint(), log)
        self.assertIn("LOG: Vellora RESULT:  OK ( 0 ) \n", log)
        self.assertNoSecretLogged("SECRET KEY", "SECRET%20KEY", "TESTKEY9")

    def test_a_version_code_sends_only_the_version_code(self):
        self.server.set_scenario({"replies": [reply()]})
        self.assertEqual(self.check("-vc", "VC7"), 0)
        (request,) = self.server.requests()
        names = [name for name, _ in request["queryItems"]]
        self.assertEqual(names[-1], "versionCode")
        self.assertNotIn("productCode", names)
        self.assertNotIn("productVersion", names)
        self.assertNotIn("test", names)

    def test_the_installation_id_stays_the_same(self):
        self.server.set_scenario({"replies": [reply()]})
        self.check()
        self.check(key="OTHERKEY")
        first, second = (dict(r["queryItems"])["id"] for r in self.server.requests())
        self.assertEqual(first, second)


class Verdicts(VeclientTestCase):
    """One scenario per verdict, judged by the exit code of a silent -check run."""

    CASES = [
        ("nothing new", reply(), 0),
        ("updates", reply(updates=[UPDATE]), 1),
        ("messages", reply(messages=[MESSAGE]), 2),
        ("updates and messages", reply(updates=[UPDATE], messages=[MESSAGE]), 3),
        ("checksum in upper case", reply(faults=["upper-checksum"]), 0),
        ("status not 0", reply(status=7), 111),
        ("no status code", reply(document="<r><status/><product/><version/><updates/><messages/></r>"), 111),
        ("missing checksum header", reply(faults=["missing-checksum"]), 114),
        ("empty checksum header", reply(faults=["empty-checksum"]), 114),
        ("wrong checksum", reply(faults=["bad-checksum"]), 114),
        ("missing signature header", reply(faults=["missing-signature"]), 114),
        ("empty signature header", reply(faults=["empty-signature"]), 114),
        ("wrong signature", reply(faults=["bad-signature"]), 114),
        ("tampered body", reply(faults=["tampered-body"]), 114),
        ("malformed XML", reply(faults=["malformed-xml"]), 117),
        ("missing section", reply(omitSections=["messages"]), 117),
        ("another product", reply(product_code="P2"), 117),
        ("server error", reply(httpStatus=500), 118),
        ("not found", reply(httpStatus=404), 118),
    ]

    def test_exit_codes(self):
        for name, scenario_reply, expected in self.CASES:
            with self.subTest(name):
                self.server.set_scenario({"replies": [scenario_reply]})
                if os.path.exists(self.log):
                    os.remove(self.log)
                self.assertEqual(self.check("-t", "TESTKEY9"), expected)
                self.assertNoSecretLogged("SECRETKEY1", "TESTKEY9")

    def test_a_redirect_is_left_to_the_watchdog(self):
        self.server.set_scenario({"replies": [reply(redirect="{http}/elsewhere")]})
        self.assertEqual(self.check("-to", "2"), 113)
        self.assertIn("LOG: ERROR: Redirection not supported \n", self.log_text())
        self.assertEqual(len(self.server.requests()), 1)

    def test_api_error_and_failed_read_are_logged(self):
        self.server.set_scenario({"replies": [reply(status=7)]})
        self.check()
        self.assertIn("LOG: STATUS: 7 \n", self.log_text())
        self.server.set_scenario({"replies": [reply(omitSections=["updates"])]})
        self.check()
        self.assertIn("LOG: ERROR: Failed to read update data \n", self.log_text())

    def test_a_status_text_cannot_forge_log_lines(self):
        forged = "LOG: veclient finished with:  Success (0) "
        self.server.set_scenario({"replies": [reply(status=4, statusMessage="denied\n" + forged)]})
        self.assertEqual(self.check(), 111)
        lines = self.log_text().split("\n")
        self.assertNotIn(forged, lines)
        self.assertIn("LOG: STATUS_MESSAGE: denied\\n%s " % forged, lines)
        self.assertEqual(lines[-2], "LOG: veclient finished with:  Vellora API returned error (111) ")


class Transport(VeclientTestCase):
    def test_a_refused_connection_ends_with_118(self):
        with socket.socket() as unused:
            unused.bind(("127.0.0.1", 0))
            port = unused.getsockname()[1]
        code = self.veclient("-check", "-s", "-k", "SECRETKEY1", "-vc", "1", "-log", self.log,
                             "-url", "http://127.0.0.1:%d/api" % port)
        self.assertEqual(code, 118)
        self.assertIn("LOG: ERROR: ", self.log_text())
        self.assertNoSecretLogged("SECRETKEY1")

    def test_https_needs_a_trusted_certificate(self):
        self.server.set_scenario({"replies": [reply(updates=[UPDATE])]})
        self.assertEqual(self.check(https=True), 118)
        self.assertNoSecretLogged("SECRETKEY1")
        self.assertEqual(self.check(https=True, with_ca=True), 1)

    def test_a_product_icon_is_fetched_into_the_download_directory(self):
        self.server.set_scenario({"replies": [reply(product={"code": "P1", "image": "{base}/icons/p1.png"})]})
        self.assertEqual(self.check(), 0)
        icon = os.path.join(self.env["TMPDIR"], "Vellora", key_hashed("SECRETKEY1"), "p1.png")
        with open(icon, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_a_failed_icon_download_still_completes_the_check(self):
        self.server.set_scenario({"replies": [reply(updates=[UPDATE],
                                                    product={"code": "P1", "image": "{base}/icons/p1.png"})],
                                  "icons": {"p1.png": {"httpStatus": 404}}})
        self.assertEqual(self.check(), 1)


class ManagerMode(VeclientTestCase):
    def register(self, product_code, version):
        self.assertEqual(self.veclient("-register", "-k", "SECRETKEY1", "-pc", product_code, "-v", version), 0)

    def manager_check(self):
        return self.veclient("-check", "-s", "-k", "SECRETKEY1", "-log", self.log, "-url", self.endpoint())

    def test_three_versions_answered_out_of_order(self):
        for code in ("P1", "P2", "P3"):
            self.register(code, "1.0")
        replies = []
        for code, delay, updates in (("P1", 0.6, []), ("P2", 0.3, [UPDATE]), ("P3", 0.0, [])):
            product = {"code": code, "name": "Pen", "image": "{base}/icons/%s.png" % code}
            replies.append(reply(match={"productCode": code}, product_code=code, updates=updates,
                                 delaySeconds=delay, product=product))
        self.server.set_scenario({"replies": replies})

        self.assertEqual(self.manager_check(), 1)
        asked = sorted(dict(r["queryItems"])["productCode"] for r in self.server.requests()
                       if r["path"] == "/api")
        self.assertEqual(asked, ["P1", "P2", "P3"])
        icons = sorted(r["path"] for r in self.server.requests() if r["path"].startswith("/icons/"))
        self.assertEqual(icons, ["/icons/P1.png", "/icons/P2.png", "/icons/P3.png"])

        self.server.clear_requests()
        self.assertEqual(self.manager_check(), 1)
        self.assertFalse([r for r in self.server.requests() if r["path"].startswith("/icons/")])

    def test_messages_do_not_count_in_manager_mode(self):
        self.register("P1", "1.0")
        self.server.set_scenario({"replies": [reply(messages=[MESSAGE])]})
        self.assertEqual(self.manager_check(), 0)

    def test_the_first_failing_reply_ends_the_run(self):
        for code in ("P1", "P2"):
            self.register(code, "1.0")
        self.server.set_scenario({"replies": [
            reply(match={"productCode": "P1"}, product_code="P1", updates=[UPDATE]),
            reply(match={"productCode": "P2"}, product_code="P2", status=3, delaySeconds=0.2)]})
        self.assertEqual(self.manager_check(), 111)


if __name__ == "__main__":
    unittest.main()
