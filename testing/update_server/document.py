"""Builds the XML reply document from one reply of the scenario."""

from urllib.parse import quote
from xml.sax.saxutils import escape

SECTIONS = ("status", "product", "version", "updates", "messages")


def _text(value):
    if isinstance(value, bool):
        return "1" if value else "0"
    return str(value)


def _element(name, value, out):
    """Appends <name>value</name>; a dict gives child elements, a list repeats
    the element, None leaves it out."""
    if value is None:
        return
    if isinstance(value, list):
        for item in value:
            _element(name, item, out)
        return
    out.append("<%s>" % name)
    if isinstance(value, dict):
        for child, child_value in value.items():
            _element(child, child_value, out)
    else:
        out.append(escape(_text(value)))
    out.append("</%s>" % name)


def substitute(value, urls):
    """Replaces {base}, {http} and {https} in every text of `value`."""
    if isinstance(value, str):
        for token, url in urls.items():
            value = value.replace("{%s}" % token, url)
        return value
    if isinstance(value, dict):
        return {k: substitute(v, urls) for k, v in value.items()}
    if isinstance(value, list):
        return [substitute(v, urls) for v in value]
    return value


def package_url(base, name):
    return "%s/packages/%s" % (base, quote(name))


def _expand_update(update, packages, signer, base):
    """An update naming a `package` gets its link, checksum, size and SHA-512
    signature filled in, unless it gives those elements itself."""
    name = update.get("package")
    expanded = {k: v for k, v in update.items() if k != "package"}
    if name is None:
        return expanded
    package = packages[name]
    algorithm = package.checksum_type
    filled = {
        "file": package_url(base, name),
        "checksum": {"value": package.digest(algorithm).hex(), "type": algorithm},
        "file_size": str(package.size),
        "signature": signer.sign_digest(package.digest("sha512"), "sha512"),
    }
    for key, value in filled.items():
        expanded.setdefault(key, value)
    return expanded


def build(reply, packages, signer, urls):
    """Returns the document of `reply` as UTF-8 bytes."""
    if "document" in reply:
        return substitute(reply["document"], urls).encode("utf-8")
    reply = substitute(reply, urls)
    omitted = set(reply.get("omitSections", ()))
    sections = {
        "status": {"code": reply.get("status", 0), "message": reply.get("statusMessage", "")},
        "product": reply.get("product", {}),
        "version": reply.get("version", {}),
        "updates": {"update": [_expand_update(u, packages, signer, urls["base"])
                               for u in reply.get("updates", [])]},
        "messages": {"message": reply.get("messages", [])},
    }
    root = reply.get("rootName", "response")
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n<%s>' % root]
    for name in SECTIONS:
        if name not in omitted:
            _element(name, sections[name], out)
    out.append("</%s>\n" % root)
    return "".join(out).encode("utf-8")
