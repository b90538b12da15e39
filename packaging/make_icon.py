#!/usr/bin/env python3
"""Draws Quorvane's icon and writes it as packaging/quorvane.ico.

The picture: a white "Q" on a blue rounded square, its tail crossing the ring;
inside the ring a small server rack (three units with a green light each).
The 16 and 32 pixel images leave the rack out so the Q stays legible.

Each size is drawn with ImageMagick's vector primitives at eight times its
size and scaled down; this script then puts the images together itself:
uncompressed 32-bit DIBs for 16, 32 and 48 pixels and a PNG for 256 pixels,
with no time stamps, so the same ImageMagick gives the same file every time.

    packaging/make_icon.py [OUTPUT.ico] [--png DIR]

--png DIR also writes the images as DIR/quorvane-<size>.png (for looking at).
"""
import os
import struct
import subprocess
import sys
import zlib

SIZES = (16, 32, 48, 256)
OVERSAMPLE = 8
CONVERT = "/usr/bin/convert"  # ImageMagick's own, not a wrapper earlier on PATH

BACKGROUND = "#1c5d8f"
BACKGROUND_EDGE = "#123f63"
RING = "#ffffff"
TAIL = "#ffffff"
RACK = "#cfe6f7"
LIGHT = "#3ddc84"


def primitives(size):
    """Draw commands on a 256 x 256 design grid, simplified for small sizes."""
    small = size <= 32
    cmds = [
        # the rounded square, a darker rim around it
        f"fill {BACKGROUND_EDGE} stroke none roundrectangle 6,6 250,250 52,52",
        f"fill {BACKGROUND} stroke none roundrectangle 14,14 242,242 44,44",
    ]
    if small:
        # a heavier ring and tail, nothing inside
        cmds += [
            f"fill none stroke {RING} stroke-width 40 circle 120,118 120,{118 - 74}",
            f"stroke {TAIL} stroke-width 40 stroke-linecap round line 150,148 214,212",
        ]
    else:
        cmds += [
            f"fill none stroke {RING} stroke-width 30 circle 120,118 120,{118 - 78}",
            f"stroke {TAIL} stroke-width 32 stroke-linecap round line 160,158 216,214",
        ]
        for top in (82, 104, 126):
            cmds += [
                f"stroke none fill {RACK} roundrectangle 88,{top} 146,{top + 16} 4,4",
                f"fill {LIGHT} circle 135,{top + 8} 139,{top + 8}",
            ]
    return cmds


def render(size):
    """RGBA bytes (top row first) of the icon at size x size pixels."""
    big = size * OVERSAMPLE
    scale = big / 256.0
    args = [CONVERT, "-size", f"{big}x{big}", "xc:none"]
    for cmd in primitives(size):
        args += ["-draw", f"affine {scale},0,0,{scale},0,0 {cmd}"]
    args += ["-filter", "Triangle", "-resize", f"{size}x{size}", "-depth", "8", "rgba:-"]
    data = subprocess.run(args, check=True, capture_output=True).stdout
    if len(data) != size * size * 4:
        raise SystemExit(f"ImageMagick gave {len(data)} bytes for {size} px")
    return data


def png(size, rgba):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    rows = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def dib(size, rgba):
    """A 32-bit BGRA DIB as icons hold it: bottom row first, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for y in reversed(range(size)):
        row = rgba[y * size * 4:(y + 1) * size * 4]
        for x in range(size):
            r, g, b, a = row[x * 4:x * 4 + 4]
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        bits = bytearray(mask_stride)
        for x in range(size):
            if rgba[(y * size + x) * 4 + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def main(argv):
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "quorvane.ico")
    png_dir = None
    rest = list(argv)
    while rest:
        arg = rest.pop(0)
        if arg == "--png":
            png_dir = rest.pop(0)
        else:
            out = arg
    images = []
    for size in SIZES:
        rgba = render(size)
        if png_dir:
            os.makedirs(png_dir, exist_ok=True)
            with open(os.path.join(png_dir, f"quorvane-{size}.png"), "wb") as f:
                f.write(png(size, rgba))
        images.append((size, png(size, rgba) if size >= 256 else dib(size, rgba)))
    offset = 6 + 16 * len(images)
    head = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    with open(out, "wb") as f:
        f.write(head + entries + b"".join(blob for _, blob in images))
    print(out)


if __name__ == "__main__":
    main(sys.argv[1:])
