"""The scenario: what the server answers to each request, and how it
misbehaves. See README.md for the format."""

from content import Package

BEHAVIOUR_KEYS = {"delaySeconds", "httpStatus", "redirect", "redirectStatus",
                  "slow", "endless", "dropAfterBytes", "faults"}
REPLY_KEYS = BEHAVIOUR_KEYS | {"match", "status", "statusMessage", "product", "version",
                               "updates", "messages", "omitSections", "document", "rootName"}
PACKAGE_KEYS = BEHAVIOUR_KEYS | {"size", "seed", "content", "path", "checksumType",
                                 "contentType"}
ICON_KEYS = BEHAVIOUR_KEYS | {"pixels"}
TOP_KEYS = {"replies", "packages", "icons"}

REPLY_FAULTS = {"missing-checksum", "empty-checksum", "bad-checksum", "upper-checksum",
                "missing-signature", "empty-signature", "bad-signature",
                "tampered-body", "malformed-xml"}
BODY_FAULTS = {"tampered-body"}


def _check_keys(what, data, allowed):
    if not isinstance(data, dict):
        raise ValueError("%s must be an object" % what)
    unknown = set(data) - allowed
    if unknown:
        raise ValueError("%s has unknown keys: %s" % (what, ", ".join(sorted(unknown))))


def _check_behaviour(what, data, faults):
    unknown = set(data.get("faults", ())) - faults
    if unknown:
        raise ValueError("%s has unknown faults: %s" % (what, ", ".join(sorted(unknown))))
    slow = data.get("slow")
    if slow is not None:
        _check_keys(what + ".slow", slow, {"chunkBytes", "intervalSeconds"})
        if int(slow.get("chunkBytes", 1)) < 1:
            raise ValueError("%s.slow.chunkBytes must be at least 1" % what)


class Scenario:
    def __init__(self, data):
        _check_keys("scenario", data, TOP_KEYS)
        self.data = data
        self.replies = list(data.get("replies", []))
        for i, reply in enumerate(self.replies):
            _check_keys("replies[%d]" % i, reply, REPLY_KEYS)
            _check_behaviour("replies[%d]" % i, reply, REPLY_FAULTS)
        self.packages = {}
        for name, spec in data.get("packages", {}).items():
            _check_keys("packages[%r]" % name, spec, PACKAGE_KEYS)
            _check_behaviour("packages[%r]" % name, spec, BODY_FAULTS)
            self.packages[name] = Package(name, spec)
        self.icons = dict(data.get("icons", {}))
        for name, spec in self.icons.items():
            _check_keys("icons[%r]" % name, spec, ICON_KEYS)
            _check_behaviour("icons[%r]" % name, spec, BODY_FAULTS)
        for i, reply in enumerate(self.replies):
            for update in reply.get("updates", []):
                if "package" in update and update["package"] not in self.packages:
                    raise ValueError("replies[%d] names the unknown package %r"
                                     % (i, update["package"]))

    def reply_for(self, query_items):
        """The first reply whose `match` values all equal the request's query
        values (first occurrence of each key); None when none matches."""
        query = {}
        for key, value in query_items:
            query.setdefault(key, value)
        for reply in self.replies:
            if all(query.get(k) == str(v) for k, v in reply.get("match", {}).items()):
                return reply
        return None

    def icon_spec(self, name):
        """Every icon name is served; the scenario only adds behaviour."""
        return self.icons.get(name, {})
