"""Checksums and RSA signatures the way the client checks them: lower-case
hexadecimal text, PKCS #1 v1.5 over a SHA-1 (replies) or SHA-512 (packages)
digest."""

import functools
import hashlib

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, utils

_DIGESTS = {"sha1": hashes.SHA1, "sha512": hashes.SHA512}


class Signer:
    def __init__(self, private_key_path):
        with open(private_key_path, "rb") as f:
            self._key = serialization.load_pem_private_key(f.read(), password=None)
        # A PKCS #1 v1.5 signature depends on the digest alone, so each is made
        # once: a bench asking for the same replies round after round then
        # times the client, not this server's signing with a 4096-bit key.
        self.sign_digest = functools.lru_cache(maxsize=8192)(self._sign_digest)

    def _sign_digest(self, digest, algorithm):
        """Signs an already computed digest (bytes) made with `algorithm`."""
        signature = self._key.sign(
            digest, padding.PKCS1v15(), utils.Prehashed(_DIGESTS[algorithm]()))
        return signature.hex()

    def sign(self, data, algorithm="sha1"):
        return self.sign_digest(hashlib.new(algorithm, data).digest(), algorithm)


def checksum(data, algorithm="sha1"):
    return hashlib.new(algorithm, data).hexdigest()
