#!/usr/bin/env python3
"""Writes the seeds of the compressed parameter-file fuzz target: INI texts in
the compressed form (a 4-byte big-endian text length, then the zlib stream of
the text at zlib's default level, byte for byte what the writer produces).
Mutating compressed bytes almost never gives an intact stream, so the seeds
carry the shapes of INI text that the reader should see.
Run it from anywhere; it rewrites the .bin files beside it."""

import pathlib
import zlib

SEEDS = {
    "empty.bin": b"",
    "parameters.bin": b'[General]\nkey=K1\ncustom="a,b;c"\nversion=1.0\nproduct_code=P\nsilent=true\n'
                      b"[Other]\nx=1\n",
    # Every key the program reads, as the writer of a full parameter set puts them.
    "full-set.bin": b"[General]\nkey=K-123\nurl=https://updates.example.test/api\ntest_key=T\n"
                    b"version_code=42\nproduct_code=P1\nversion=2.1.0\nicon=/opt/app/icon.png\n"
                    b"language=de\nsilent=false\nhttp=true\nsystemtray=TRUE\nrelaunch=true\n"
                    b"enforce_messages=false\nlog=/tmp/veclient.log\nexec_command=/opt/app/run --now\n"
                    b"splash=splash.png\nstylesheet=style.qss\npublic_key=key.pem\ntimeout=30\n"
                    b"custom=abc\nnoproxy=false\nidentifier=id-1\n",
    # The settings library's typed values and escapes.
    "typed-values.bin": b"[General]\nlist=a, b, \"c,d\"\nbytes=@ByteArray(\\0\\x1f\\xff)\n"
                        b"size=@Size(3 4)\nrect=@Rect(1 2 3 4)\npoint=@Point(5 6)\n"
                        b"variant=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x18)\ninvalid=@Invalid()\n"
                        b"escaped=\"tab\\there\\nline\\\\ \\\"q\\\" \\x20ac\"\nat=@@not a type\n",
    # Sections, sub-keys, %-escaped key names, comments, continuations.
    "layout.bin": b"; comment\n[General]\ngroup/sub/key=1\nkey%20with%20spaces=2\n%U20AC=euro\n"
                  b"long=first \\\n  continued\n[%General]\nkey=from a section named General\n"
                  b"[a/b]\nc=3\nkey=twice\nkey=again\n=no name\nno value\n",
    # A byte-order mark, CR LF line ends and text that is not UTF-8.
    "crlf-bom.bin": b"\xef\xbb\xbf[General]\r\nkey=K\r\nlanguage=\xe9\xff\r\n\r\n[General]\r\nversion=1\r\n",
}


def compressed(text):
    return len(text).to_bytes(4, "big") + zlib.compress(text)


def main():
    here = pathlib.Path(__file__).resolve().parent
    for name, text in SEEDS.items():
        (here / name).write_bytes(compressed(text))


if __name__ == "__main__":
    main()
