#!/usr/bin/env python3
"""Writes the seeds of the image structure fuzz target: a PNG whose text,
profile and palette chunks come before and after its pixels, and a
progressive JPEG's markers with a thumbnail in its Exif segment. The walks
read structure only, so the pixels are a single grey one and the scans carry
a few bytes of entropy-coded data each.
Run it from anywhere; it rewrites the seed files beside it."""

import pathlib
import struct
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png():
    header = struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)
    text = zlib.compress(b"A" * 4096, 9)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"zTXt", b"key\0\0" + text)
            + chunk(b"iCCP", b"icc\0\0" + text) + chunk(b"sPLT", b"p\0\x08" + b"\0" * 6)
            + chunk(b"IDAT", zlib.compress(b"\0\x80")) + chunk(b"tEXt", b"k\0v") + chunk(b"IEND", b""))


def segment(marker, data):
    return bytes([0xFF, marker]) + struct.pack(">H", len(data) + 2) + data


def jpeg(scans):
    frame = segment(0xC2, bytes([8, 0, 16, 0, 16, 1, 1, 0x11, 0]))
    scan = segment(0xDA, bytes([1, 1, 0, 1, 63, 0])) + b"\x12\xff\x00\x34\xff\xd0\x56"
    return b"\xff\xd8" + frame + scan * scans + b"\xff\xd9"


def main():
    folder = pathlib.Path(__file__).resolve().parent
    (folder / "text-chunks.png").write_bytes(png())
    thumbnail = segment(0xE1, b"Exif\0\0" + jpeg(2))
    (folder / "progressive.jpg").write_bytes(b"\xff\xd8" + thumbnail + jpeg(12)[2:])


if __name__ == "__main__":
    main()
