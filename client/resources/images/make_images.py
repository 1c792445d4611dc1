#!/usr/bin/env python3
"""Draws the client's images and writes them as PNG files beside this script.

Run it again after changing a drawing; the PNG files are committed. Only the
standard library is used: shapes are signed-distance functions, sampled 4 x 4
per pixel for smooth edges, and written by a minimal PNG encoder.
"""
import math
import os
import struct
import zlib

SUBSAMPLES = 4

BLUE = (0x1F, 0x6F, 0xC8)
WHITE = (0xFF, 0xFF, 0xFF)
RED = (0xD0, 0x33, 0x2B)
GREEN = (0x2E, 0x9A, 0x4C)
GREY = (0x9A, 0xA0, 0xA6)
DARK = (0x3C, 0x44, 0x4C)


# --- shapes: negative distance inside, positive outside, in pixel units -----

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def segment(ax, ay, bx, by, width):
    """A stroke of the given width with round caps from a to b."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def distance(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2
    return distance


def box(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def distance(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return distance


def polygon(points):
    """A convex polygon given clockwise in screen coordinates."""
    edges = list(zip(points, points[1:] + points[:1]))

    def distance(x, y):
        worst = -math.inf
        for (ax, ay), (bx, by) in edges:
            nx, ny = by - ay, -(bx - ax)
            norm = math.hypot(nx, ny)
            worst = max(worst, ((x - ax) * nx + (y - ay) * ny) / norm)
        return worst
    return distance


def union(*shapes):
    return lambda x, y: min(shape(x, y) for shape in shapes)


# --- rendering ---------------------------------------------------------------

def coverage(shape, x, y):
    hits = 0
    for sy in range(SUBSAMPLES):
        for sx in range(SUBSAMPLES):
            if shape(x + (sx + 0.5) / SUBSAMPLES, y + (sy + 0.5) / SUBSAMPLES) <= 0:
                hits += 1
    return hits / (SUBSAMPLES * SUBSAMPLES)


def render(size, layers):
    """Paints (shape, colour) layers in order over a transparent square."""
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0.0
            for shape, colour in layers:
                # Far from an edge the pixel is wholly in or out: skip sampling.
                centre = shape(x + 0.5, y + 0.5)
                cover = 1.0 if centre < -1 else 0.0 if centre > 1 else coverage(shape, x, y)
                if cover:
                    out_a = cover + a * (1 - cover)
                    r = (colour[0] * cover + r * a * (1 - cover)) / out_a
                    g = (colour[1] * cover + g * a * (1 - cover)) / out_a
                    b = (colour[2] * cover + b * a * (1 - cover)) / out_a
                    a = out_a
            row.append((round(r), round(g), round(b), round(a * 255)))
        pixels.append(row)
    return pixels


# --- PNG writing -------------------------------------------------------------

def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(width, height, colour_type, rows, extra_chunks=()):
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + b"".join(extra_chunks)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def rgba_png(pixels):
    rows = [bytes(channel for pixel in row for channel in pixel) for row in pixels]
    return png(len(pixels[0]), len(pixels), 6, rows)


def palette_png(pixels):
    """Indexed colour: every distinct RGBA value of the image gets one entry."""
    palette = sorted({pixel for row in pixels for pixel in row})
    if len(palette) > 256:
        raise ValueError("more than 256 colours for a palette image")
    index = {pixel: i for i, pixel in enumerate(palette)}
    rows = [bytes(index[pixel] for pixel in row) for row in pixels]
    plte = b"".join(bytes(pixel[:3]) for pixel in palette)
    trns = bytes(pixel[3] for pixel in palette)
    return png(len(pixels[0]), len(pixels), 3, rows,
               (chunk(b"PLTE", plte), chunk(b"tRNS", trns)))


def quantised(pixels, levels=6):
    """Rounds the edge alpha to a few steps so that a palette can hold the image."""
    step = 255 / (levels - 1)
    return [[pixel[:3] + (round(round(pixel[3] / step) * step),) for pixel in row]
            for row in pixels]


# --- the drawings ------------------------------------------------------------

def product_badge():
    """A blue disc with a white pen-stroke V."""
    return render(256, [
        (circle(128, 128, 120), BLUE),
        (ring(128, 128, 104, 6), WHITE),
        (union(segment(78, 78, 128, 180, 26), segment(128, 180, 178, 78, 26)), WHITE),
    ])


def placeholder():
    """A faint framed square: a picture that has not arrived yet."""
    return render(32, [
        (box(3, 3, 29, 29, 4), (0xEE, 0xF0, 0xF2)),
        (lambda x, y: abs(box(3, 3, 29, 29, 4)(x, y)) - 0.75, GREY),
    ])


def cancel_sign():
    """A red disc with a white cross."""
    return render(128, [
        (circle(64, 64, 58), RED),
        (union(segment(42, 42, 86, 86, 14), segment(86, 42, 42, 86, 14)), WHITE),
    ])


def arrow(pointing_right):
    def mirrored(points):
        return points if pointing_right else [(128 - x, y) for x, y in reversed(points)]
    head = polygon(mirrored([(64, 24), (108, 64), (64, 104)]))
    shaft = box(20, 50, 70, 78, 4) if pointing_right else box(58, 50, 108, 78, 4)
    return quantised(render(128, [
        (circle(64, 64, 62), DARK),
        (union(head, shaft), WHITE),
    ]))


def envelope():
    flap = lambda x, y: min(segment(10, 16, 32, 36, 4)(x, y), segment(32, 36, 54, 16, 4)(x, y))
    return render(64, [
        (box(6, 12, 58, 52, 5), BLUE),
        (box(10, 16, 54, 48, 2), WHITE),
        (flap, BLUE),
    ])


def download_sign():
    return render(64, [
        (circle(32, 32, 29), GREEN),
        (union(segment(32, 14, 32, 40, 7), polygon([(20, 34), (44, 34), (32, 48)])), WHITE),
        (segment(18, 51, 46, 51, 4), WHITE),
    ])


IMAGES = {
    "vellora.png": lambda: rgba_png(product_badge()),
    "empty.png": lambda: rgba_png(placeholder()),
    "cancel.png": lambda: rgba_png(cancel_sign()),
    "left.png": lambda: palette_png(arrow(pointing_right=False)),
    "right.png": lambda: palette_png(arrow(pointing_right=True)),
    "messages.png": lambda: rgba_png(envelope()),
    "updates.png": lambda: rgba_png(download_sign()),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, draw in IMAGES.items():
        with open(os.path.join(here, name), "wb") as out:
            out.write(draw())


if __name__ == "__main__":
    main()
