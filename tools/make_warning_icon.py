#!/usr/bin/env python3
"""Draw the updater's warning icon and write it as a PNG.

The icon is a yellow warning triangle with rounded corners, a thick black
outline and a black exclamation mark, surrounded by a soft, partly
transparent grey rim.  It is rendered from scratch with 4x4 supersampling
and written with nothing but the Python standard library, so the output is
identical, byte for byte, on every run.

Usage:
    make_warning_icon.py [OUTPUT]          write the icon (default:
                                           ../App/Binary/warning.png)
    make_warning_icon.py --check [FILE]    parse an existing icon and
                                           verify its structure and pixels
"""

import argparse
import math
import os
import struct
import sys
import zlib

WIDTH = 56
HEIGHT = 55

SOFTWARE = "qtx-updater tools/make_warning_icon.py"
CREATION_TIME = "2026-12-15"   # fixed, so the file is reproducible

YELLOW = (0xE1, 0xD0, 0x40)
BLACK = (0x00, 0x00, 0x00)
RIM = (0x80, 0x80, 0x80)

SUPERSAMPLE = 4                # samples per pixel along each axis

# Geometry, in pixel units; pixel (x, y) covers [x, x+1] x [y, y+1].
CENTRE_X = WIDTH / 2.0
CORNER_RADIUS = 4.0            # rounding of the sign's outer corners
OUTLINE = 3.5                  # thickness of the black outline
RIM_WIDTH = 1.5                # width of the soft grey rim outside it
RIM_ALPHA = 0.5                # rim opacity right at the sign's edge
SIGN_TOP = 2.5                 # outermost extent of the sign itself
SIGN_BOTTOM = 52.5
SIGN_LEFT = 2.5
SIGN_RIGHT = WIDTH - 2.5

# Exclamation mark: a bar that narrows slightly downwards, and a dot.
BAR_TOP = 17.5                 # centre of the bar's rounded top end
BAR_BOTTOM = 34.0              # centre of the bar's rounded bottom end
BAR_HALF_TOP = 2.75
BAR_HALF_BOTTOM = 2.0
DOT_Y = 42.0
DOT_RADIUS = 2.75

# The triangle whose rounded offset (by CORNER_RADIUS) is the sign.
TRIANGLE = (
    (CENTRE_X, SIGN_TOP + CORNER_RADIUS),
    (SIGN_RIGHT - CORNER_RADIUS, SIGN_BOTTOM - CORNER_RADIUS),
    (SIGN_LEFT + CORNER_RADIUS, SIGN_BOTTOM - CORNER_RADIUS),
)


def default_output():
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, "..", "App", "Binary",
                                         "warning.png"))


# --------------------------------------------------------------------------
# Geometry
# --------------------------------------------------------------------------

def _segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    ex, ey = px - (ax + t * dx), py - (ay + t * dy)
    return math.hypot(ex, ey)


def _triangle_distance(px, py):
    """Signed distance to TRIANGLE (negative inside)."""
    d = min(_segment_distance(px, py, *TRIANGLE[i], *TRIANGLE[(i + 1) % 3])
            for i in range(3))
    inside = True
    for i in range(3):
        (ax, ay), (bx, by) = TRIANGLE[i], TRIANGLE[(i + 1) % 3]
        # Vertices run clockwise on screen (y down): inside is cross >= 0.
        if (bx - ax) * (py - ay) - (by - ay) * (px - ax) < 0:
            inside = False
            break
    return -d if inside else d


def _in_mark(px, py):
    """True if the point lies on the exclamation mark."""
    if math.hypot(px - CENTRE_X, py - DOT_Y) <= DOT_RADIUS:
        return True
    if BAR_TOP <= py <= BAR_BOTTOM:
        t = (py - BAR_TOP) / (BAR_BOTTOM - BAR_TOP)
        half = BAR_HALF_TOP + t * (BAR_HALF_BOTTOM - BAR_HALF_TOP)
        return abs(px - CENTRE_X) <= half
    if math.hypot(px - CENTRE_X, py - BAR_TOP) <= BAR_HALF_TOP:
        return True
    return math.hypot(px - CENTRE_X, py - BAR_BOTTOM) <= BAR_HALF_BOTTOM


def _sample(px, py):
    """Colour and coverage (r, g, b, a) of one sample point."""
    d = _triangle_distance(px, py) - CORNER_RADIUS   # distance to the sign
    if d > RIM_WIDTH:
        return None
    if d > 0.0:
        # Soft rim: fades out smoothly from RIM_ALPHA to nothing.
        t = 1.0 - d / RIM_WIDTH
        return RIM + (RIM_ALPHA * t * t * (3.0 - 2.0 * t),)
    if d > -OUTLINE or _in_mark(px, py):
        return BLACK + (1.0,)
    return YELLOW + (1.0,)


def render():
    """Return the image as rows of (r, g, b, a) byte tuples."""
    n = SUPERSAMPLE
    offsets = [(k + 0.5) / n for k in range(n)]
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            r = g = b = a = 0.0
            for oy in offsets:
                for ox in offsets:
                    s = _sample(x + ox, y + oy)
                    if s is None:
                        continue
                    sr, sg, sb, sa = s
                    r += sr * sa
                    g += sg * sa
                    b += sb * sa
                    a += sa
            alpha = int(round(255.0 * a / (n * n)))
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((int(round(r / a)), int(round(g / a)),
                            int(round(b / a)), alpha))
        rows.append(row)
    return rows


# --------------------------------------------------------------------------
# PNG writing
# --------------------------------------------------------------------------

def _chunk(kind, data):
    body = kind + data
    return (struct.pack(">I", len(data)) + body
            + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_rows(raw_rows, bpp=4):
    """Pick a filter per row by the usual minimum-sum-of-deltas rule."""
    out = bytearray()
    prev = bytes(len(raw_rows[0]))
    for cur in raw_rows:
        candidates = []
        for ftype in range(5):
            f = bytearray(len(cur))
            for i, v in enumerate(cur):
                left = cur[i - bpp] if i >= bpp else 0
                up = prev[i]
                upleft = prev[i - bpp] if i >= bpp else 0
                if ftype == 0:
                    pred = 0
                elif ftype == 1:
                    pred = left
                elif ftype == 2:
                    pred = up
                elif ftype == 3:
                    pred = (left + up) // 2
                else:
                    pred = _paeth(left, up, upleft)
                f[i] = (v - pred) & 0xFF
            cost = sum(v if v < 128 else 256 - v for v in f)
            candidates.append((cost, ftype, f))
        cost, ftype, f = min(candidates, key=lambda c: (c[0], c[1]))
        out.append(ftype)
        out += f
        prev = cur
    return bytes(out)


def encode_png(rows):
    raw_rows = [bytes(v for px in row for v in px) for row in rows]
    ihdr = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    sbit = bytes((8, 8, 8, 8))
    phys = struct.pack(">IIB", 2834, 2834, 1)
    idat = zlib.compress(_filter_rows(raw_rows), 9)
    return b"".join((
        b"\x89PNG\r\n\x1a\n",
        _chunk(b"IHDR", ihdr),
        _chunk(b"sBIT", sbit),
        _chunk(b"pHYs", phys),
        _chunk(b"tEXt", b"Software\0" + SOFTWARE.encode("latin-1")),
        _chunk(b"tEXt", b"Creation Time\0"
               + CREATION_TIME.encode("latin-1")),
        _chunk(b"IDAT", idat),
        _chunk(b"IEND", b""),
    ))


# --------------------------------------------------------------------------
# Verification
# --------------------------------------------------------------------------

def _unfilter(data, width, height, bpp=4):
    stride = width * bpp
    rows = []
    prev = bytearray(stride)
    pos = 0
    for _ in range(height):
        ftype = data[pos]
        cur = bytearray(data[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = cur[i - bpp] if i >= bpp else 0
            up = prev[i]
            upleft = prev[i - bpp] if i >= bpp else 0
            if ftype == 0:
                pred = 0
            elif ftype == 1:
                pred = left
            elif ftype == 2:
                pred = up
            elif ftype == 3:
                pred = (left + up) // 2
            elif ftype == 4:
                pred = _paeth(left, up, upleft)
            else:
                raise ValueError("bad filter type %d" % ftype)
            cur[i] = (cur[i] + pred) & 0xFF
        rows.append([tuple(cur[x * bpp:(x + 1) * bpp]) for x in range(width)])
        prev = cur
    return rows


def check(path):
    """Verify the icon at path; return a list of problems (empty if fine)."""
    problems = []

    def expect(cond, what):
        if not cond:
            problems.append(what)

    with open(path, "rb") as f:
        data = f.read()
    expect(data == encode_png(render()), "bytes differ from what this script draws")
    expect(data[:8] == b"\x89PNG\r\n\x1a\n", "PNG signature")
    chunks = []
    pos = 8
    while pos < len(data):
        length, = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        expect(crc == zlib.crc32(kind + body) & 0xFFFFFFFF,
               "CRC of %s" % kind.decode("ascii", "replace"))
        chunks.append((kind, body))
        pos += 12 + length
    expect(pos == len(data), "file ends exactly after the last chunk")

    names = [k.decode("ascii") for k, _ in chunks]
    expect(names == ["IHDR", "sBIT", "pHYs", "tEXt", "tEXt", "IDAT", "IEND"],
           "chunk order, got %s" % names)
    if len(chunks) != 7:
        return problems, names, None

    ihdr = struct.unpack(">IIBBBBB", chunks[0][1])
    expect(ihdr == (WIDTH, HEIGHT, 8, 6, 0, 0, 0), "IHDR %r" % (ihdr,))
    expect(chunks[1][1] == b"\x08\x08\x08\x08", "sBIT")
    expect(chunks[2][1] == struct.pack(">IIB", 2834, 2834, 1), "pHYs")
    expect(chunks[3][1] == b"Software\0" + SOFTWARE.encode("latin-1"),
           "tEXt Software")
    expect(chunks[4][1].startswith(b"Creation Time\0"),
           "tEXt Creation Time")
    expect(chunks[6][1] == b"", "IEND empty")

    raw = zlib.decompress(chunks[5][1])
    expect(len(raw) == HEIGHT * (1 + WIDTH * 4),
           "decompressed size %d" % len(raw))
    rows = _unfilter(raw, WIDTH, HEIGHT)
    px = lambda x, y: rows[y][x]

    for x, y in ((0, 0), (WIDTH - 1, 0), (0, HEIGHT - 1),
                 (WIDTH - 1, HEIGHT - 1)):
        expect(px(x, y) == (0, 0, 0, 0), "corner (%d,%d) transparent" % (x, y))
    # A fully transparent one-pixel border all round.
    for x in range(WIDTH):
        expect(px(x, 0)[3] == 0 and px(x, HEIGHT - 1)[3] == 0,
               "top/bottom border at x=%d" % x)
    for y in range(HEIGHT):
        expect(px(0, y)[3] == 0 and px(WIDTH - 1, y)[3] == 0,
               "left/right border at y=%d" % y)
    # Fully transparent pixels carry no colour.
    for y in range(HEIGHT):
        for x in range(WIDTH):
            p = px(x, y)
            expect(p[3] != 0 or p == (0, 0, 0, 0),
                   "transparent pixel (%d,%d) has colour" % (x, y))
    # Yellow body beside the exclamation mark, black bar and dot.
    expect(px(20, 40) == YELLOW + (255,), "yellow body at (20,40): %r"
           % (px(20, 40),))
    expect(px(35, 40) == YELLOW + (255,), "yellow body at (35,40)")
    expect(px(28, 20) == (0, 0, 0, 255), "bar black at (28,20)")
    expect(px(27, 28) == (0, 0, 0, 255), "bar black at (27,28)")
    expect(px(28, 41) == (0, 0, 0, 255), "dot black at (28,41)")
    # Between bar and dot it is yellow again.
    expect(px(28, 38)[:3] == YELLOW, "gap between bar and dot")
    # Black outline on the base, grey rim just below it.
    expect(px(28, 50) == (0, 0, 0, 255), "outline black at (28,50)")
    rim = px(28, 53)
    expect(rim[:3] == RIM and 0 < rim[3] < 160, "rim at (28,53): %r"
           % (rim,))
    return problems, names, rows


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("output", nargs="?", default=default_output(),
                        help="PNG file to write (or to check)")
    parser.add_argument("--check", action="store_true",
                        help="verify an existing icon instead of writing")
    args = parser.parse_args(argv)

    if args.check:
        problems, names, _ = check(args.output)
        print("%s: %d bytes, chunks %s" % (args.output,
                                           os.path.getsize(args.output),
                                           " ".join(names)))
        for p in problems:
            print("FAIL: " + p)
        if problems:
            return 1
        print("OK")
        return 0

    png = encode_png(render())
    directory = os.path.dirname(os.path.abspath(args.output))
    os.makedirs(directory, exist_ok=True)
    with open(args.output, "wb") as f:
        f.write(png)
    print("wrote %s (%d bytes)" % (args.output, len(png)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
