"""The scenario: what the server answers to each request, and how it
misbehaves. See README.md for the format."""

from content import Package

BEHAVIOUR_KEYS = {"delaySeconds", "httpStatus", "redirect", "redirectStatus",
                  "slow", "endless", "dropAfterBytes", "announcedBytes", "resetFirstRequests",
                  "faults", "headers"}
REPLY_KEYS = BEHAVIOUR_KEYS | {"match", "status", "statusMessage", "product", "version",
                               "updates", "messages", "omitSections", "document", "rootName",
                               "signatureHeaderBytes"}
PACKAGE_KEYS = BEHAVIOUR_KEYS | {"size", "seed", "content", "path", "checksumType",
                                 "contentType"}
ICON_KEYS = BEHAVIOUR_KEYS | {"pixels"}
TOP_KEYS = {"replies", "packages", "icons"}

REPLY_FAULTS = {"missing-checksum", "empty-checksum", "bad-checksum", "upper-checksum",
                "missing-signature", "empty-signature", "bad-signature",
                "tampered-body", "malformed-xml"}
BODY_FAULTS = {"tampered-body"}


def _typed(what, value, kind):
    if not isinstance(value, kind):
        raise ValueError("%s must be %s" % (what, {dict: "an object", list: "a list"}[kind]))
    return value


def _check_keys(what, data, allowed):
    unknown = set(_typed(what, data, dict)) - allowed
    if unknown:
        raise ValueError("%s has unknown keys: %s" % (what, ", ".join(sorted(unknown))))


def _check_number(what, value, kind, minimum):
    if value is None:
        return
    if isinstance(value, bool) or not isinstance(value, kind) or value < minimum:
        raise ValueError("%s must be a number of at least %d" % (what, minimum))


def _check_behaviour(what, data, faults):
    unknown = set(_typed(what + ".faults", data.get("faults", []), list)) - faults
    if unknown:
        raise ValueError("%s has unknown faults: %s" % (what, ", ".join(sorted(unknown))))
    for key in ("httpStatus", "redirectStatus"):
        _check_number("%s.%s" % (what, key), data.get(key), int, 100)
    _check_number(what + ".dropAfterBytes", data.get("dropAfterBytes"), int, 0)
    _check_number(what + ".announcedBytes", data.get("announcedBytes"), int, 0)
    _check_number(what + ".resetFirstRequests", data.get("resetFirstRequests"), int, 0)
    _check_number(what + ".delaySeconds", data.get("delaySeconds"), (int, float), 0)
    for header in _typed(what + ".headers", data.get("headers", []), list):
        if not (isinstance(header, list) and len(header) == 2 and header[0]
                and all(isinstance(part, str) and not {"\r", "\n"} & set(part)
                        for part in header)):
            raise ValueError("%s.headers must hold [name, value] pairs of one-line texts" % what)
    slow = data.get("slow")
    if slow is not None:
        _check_keys(what + ".slow", slow, {"chunkBytes", "intervalSeconds"})
        _check_number(what + ".slow.chunkBytes", slow.get("chunkBytes"), int, 1)
        _check_number(what + ".slow.intervalSeconds", slow.get("intervalSeconds"),
                      (int, float), 0)


class Scenario:
    def __init__(self, data):
        _check_keys("scenario", data, TOP_KEYS)
        self.data = data
        self.replies = _typed("replies", data.get("replies", []), list)
        for i, reply in enumerate(self.replies):
            _check_keys("replies[%d]" % i, reply, REPLY_KEYS)
            _check_behaviour("replies[%d]" % i, reply, REPLY_FAULTS)
            _check_number("replies[%d].signatureHeaderBytes" % i,
                          reply.get("signatureHeaderBytes"), int, 0)
            _typed("replies[%d].match" % i, reply.get("match", {}), dict)
        self.packages = {}
        for name, spec in _typed("packages", data.get("packages", {}), dict).items():
            _check_keys("packages[%r]" % name, spec, PACKAGE_KEYS)
            _check_behaviour("packages[%r]" % name, spec, BODY_FAULTS)
            self.packages[name] = Package(name, spec)
        self.icons = _typed("icons", data.get("icons", {}), dict)
        for name, spec in self.icons.items():
            _check_keys("icons[%r]" % name, spec, ICON_KEYS)
            _check_behaviour("icons[%r]" % name, spec, BODY_FAULTS)
        for i, reply in enumerate(self.replies):
            for update in _typed("replies[%d].updates" % i, reply.get("updates", []), list):
                name = _typed("replies[%d].updates[]" % i, update, dict).get("package")
                if name is not None and name not in self.packages:
                    raise ValueError("replies[%d] names the unknown package %r"
                                     % (i, name))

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
