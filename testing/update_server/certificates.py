"""A throwaway test CA and a server certificate for the server's address."""

import datetime
import ipaddress
import os

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

CA_CERT = "ca.pem"
CA_KEY = "ca-key.pem"
SERVER_CERT = "server.pem"
SERVER_KEY = "server-key.pem"


def _write_private(path, key):
    data = key.private_bytes(serialization.Encoding.PEM,
                             serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(data)


def _write_cert(path, cert):
    with open(path, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))


def _name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def _builder(subject, issuer, public_key):
    now = datetime.datetime.now(datetime.timezone.utc)
    return (x509.CertificateBuilder()
            .subject_name(subject).issuer_name(issuer).public_key(public_key)
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30)))


def _make_ca(directory):
    key = ec.generate_private_key(ec.SECP256R1())
    name = _name("Vellora Test CA %d" % os.getpid())
    cert = (_builder(name, name, key.public_key())
            .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
            .add_extension(x509.KeyUsage(False, False, False, False, False, True, True,
                                         False, False), critical=True)
            .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()),
                           critical=False)
            .sign(key, hashes.SHA256()))
    _write_private(os.path.join(directory, CA_KEY), key)
    _write_cert(os.path.join(directory, CA_CERT), cert)
    return cert, key


def make_certificates(directory, address="127.0.0.1"):
    """Returns (ca certificate path, server certificate path, server key path).
    The server certificate names localhost, 127.0.0.1 and `address`."""
    os.makedirs(directory, mode=0o700, exist_ok=True)
    ca_cert, ca_key = _make_ca(directory)
    key = ec.generate_private_key(ec.SECP256R1())
    addresses = sorted({"127.0.0.1", address})
    names = [x509.DNSName("localhost")] + [x509.IPAddress(ipaddress.ip_address(a))
                                           for a in addresses]
    cert = (_builder(_name("127.0.0.1"), ca_cert.subject, key.public_key())
            .add_extension(x509.SubjectAlternativeName(names), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]),
                           critical=False)
            .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(
                ca_key.public_key()), critical=False)
            .sign(ca_key, hashes.SHA256()))
    paths = [os.path.join(directory, n) for n in (CA_CERT, SERVER_CERT, SERVER_KEY)]
    _write_private(paths[2], key)
    _write_cert(paths[1], cert)
    return tuple(paths)
