"""-check runs against a server that sends what no real reply holds: replies
nested, grown or vouched for beyond any bound, and product icons that never
end or name a local file."""

import os
import unittest

from veclient_run import UPDATE, VeclientTestCase, key_hashed, reply

# Sent as fast as the client takes it, without end: should a bound not hold,
# the harness's watchdog ends the run with 113.
ENDLESS = {"endless": True, "slow": {"intervalSeconds": 0}}
# Without end, so slowly that no body bound is reached before the watchdog.
TRICKLE = {"endless": True, "slow": {"intervalSeconds": 1}}


def nested(depth):
    inner = "<a>" * depth + "</a>" * depth
    return "<r><status><code>0</code></status><product/><version/><updates/><messages/>%s</r>" % inner


def many_updates(count):
    """Updates as large as real ones: release notes, a link, a checksum and a signature."""
    notes = "<p>Pen pressure and tilt are smoother; the eraser no longer skips.</p>" * 12
    return [dict(UPDATE, code="U%d" % n, description=notes, file="https://dl.example/pen-%d.run" % n,
                 command="/bin/sh", commandline="[VE_FILE] --quiet", file_size="12.7 MB",
                 checksum={"value": "ab" * 32, "type": "sha256"}, signature="cd" * 256)
            for n in range(count)]


class ReplyBounds(VeclientTestCase):
    def test_a_reply_nested_too_deep_is_unreadable(self):
        self.server.set_scenario({"replies": [reply(document=nested(50000))]})
        self.assertEqual(self.check(), 117)
        log = self.log_text()
        self.assertIn("LOG: ERROR:  nested more than 256 elements deep (Line  1  - Column  ", log)
        self.assertIn("LOG: ERROR: Failed to read update data \n", log)

    def test_a_reply_of_ten_thousand_updates_is_read(self):
        self.server.set_scenario({"replies": [reply(updates=many_updates(10000))]})
        self.assertEqual(self.check(), 1)

    def test_an_endless_body_is_dropped_as_untrusted(self):
        self.server.set_scenario({"replies": [reply(**ENDLESS)]})
        self.assertEqual(self.check(), 114)

    def test_an_oversized_signature_header_is_dropped_as_untrusted_before_the_body(self):
        # Blanks at a trickle: the body alone would not reach its bound before the watchdog.
        self.server.set_scenario({"replies": [reply(signatureHeaderBytes=64 * 1024, **TRICKLE)]})
        self.assertEqual(self.check(), 114)


class ProductIcon(VeclientTestCase):
    def icon_path(self, name):
        return os.path.join(self.env["TMPDIR"], "Vellora", key_hashed("SECRETKEY1"), name)

    def test_an_endless_icon_fails_and_the_check_completes(self):
        self.server.set_scenario({"replies": [reply(updates=[UPDATE],
                                                    product={"code": "P1", "image": "{base}/icons/p1.png"})],
                                  "icons": {"p1.png": ENDLESS}})
        self.assertEqual(self.check(), 1)
        self.assertIn(" failed:  The body is larger than 16777216 bytes \n", self.log_text())
        self.assertFalse(os.path.exists(self.icon_path("p1.png")))

    def test_a_local_file_named_as_icon_is_not_copied(self):
        local = os.path.join(self.work, "private.png")
        with open(local, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\nlocal bytes")
        self.server.set_scenario({"replies": [reply(product={"code": "P1", "image": "file://" + local})]})
        self.assertEqual(self.check(), 0)
        self.assertFalse(os.path.exists(self.icon_path("private.png")))
        self.assertIn('failed:  Links of the scheme "file" are not fetched \n', self.log_text())


if __name__ == "__main__":
    unittest.main()
