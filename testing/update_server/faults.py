"""The reply headers, and the ways a scenario can spoil them or the body."""

from signing import checksum

TAMPER_MARK = b"<!-- changed after signing -->\n"


def _without_last_closing_tag(body):
    return body[:body.rstrip().rfind(b"</")]


def signed_reply(body, faults, signer, signature_length=None):
    """Returns (headers, body) of a reply document. The headers are made from
    the body as sent unless a fault or `signature_length` says otherwise."""
    if "malformed-xml" in faults:
        body = _without_last_closing_tag(body)
    digest_text = checksum(body)
    signature = signer.sign(body)
    if signature_length is not None:
        signature = signature.ljust(signature_length, "0")
    if "bad-checksum" in faults:
        digest_text = checksum(body + b"x")
    if "upper-checksum" in faults:
        digest_text = digest_text.upper()
    if "bad-signature" in faults:
        signature = signer.sign(body + b"x")
    if "tampered-body" in faults:
        body += TAMPER_MARK  # still well-formed: a comment after the root
    headers = [("Content-Type", "application/xml; charset=utf-8")]
    for name, value, kind in (("Vellora-checksum", digest_text, "checksum"),
                              ("Vellora-signature", signature, "signature")):
        if "missing-" + kind in faults:
            continue
        headers.append((name, "" if "empty-" + kind in faults else value))
    return headers, body


def tampered(chunks):
    """The same stream with its first byte inverted."""
    first = True
    for chunk in chunks:
        if first and len(chunk):
            chunk = bytes([chunk[0] ^ 0xFF]) + bytes(chunk[1:])
            first = False
        yield chunk
