#!/usr/bin/env python3
"""Draws the program's icon set into icons/ (run by hand when the artwork changes).

Each PNG is written here, not by ImageMagick, so that it holds exactly IHDR, one IDAT and IEND,
8-bit RGBA; fully transparent pixels are stored as four zero bytes.
"""
import os, struct, subprocess, sys, zlib

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
icons = os.path.join(root, "icons")

def master(size):
    # A receipt on a dark green rounded square: the program prints tickets for a point of sale.
    s = size / 1024.0
    def p(v): return f"{v * s:.2f}"
    draw = [
        "-fill", "#0b4d33", "-draw", f"roundrectangle {p(64)},{p(64)} {p(960)},{p(960)} {p(180)},{p(180)}",
        "-fill", "#ffffff", "-draw",
        "polygon " + " ".join(f"{p(x)},{p(y)}" for x, y in [
            (300, 200), (724, 200), (724, 800), (680, 760), (636, 800), (592, 760), (548, 800),
            (512, 760), (476, 800), (432, 760), (388, 800), (344, 760), (300, 800)]),
        "-fill", "#0b4d33",
        "-draw", f"rectangle {p(370)},{p(300)} {p(654)},{p(340)}",
        "-draw", f"rectangle {p(370)},{p(400)} {p(600)},{p(430)}",
        "-draw", f"rectangle {p(370)},{p(480)} {p(654)},{p(510)}",
        "-draw", f"rectangle {p(370)},{p(560)} {p(560)},{p(590)}",
        "-draw", f"rectangle {p(560)},{p(640)} {p(654)},{p(680)}",
    ]
    raw = subprocess.run(["convert", "-size", f"{size}x{size}", "xc:none", *draw,
                          "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    return raw

def rgba(size):
    big = 1024
    raw = master(big)
    out = subprocess.run(["convert", "-size", f"{big}x{big}", "-depth", "8", "rgba:-",
                          "-filter", "Lanczos", "-resize", f"{size}x{size}", "-depth", "8", "rgba:-"],
                         input=raw, check=True, capture_output=True).stdout
    px = bytearray(out)
    for i in range(0, len(px), 4):
        if px[i + 3] == 0:
            px[i:i + 4] = b"\0\0\0\0"
    return bytes(px)

def png(size, px):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + px[y * size * 4:(y + 1) * size * 4] for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))

def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        d = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", d, d, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    return header + entries + blobs

def icns(images):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body

pngs = {s: png(s, rgba(s)) for s in (16, 24, 32, 48, 64, 128, 256, 512)}
os.makedirs(icons, exist_ok=True)
for name, size in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
    open(os.path.join(icons, name), "wb").write(pngs[size])
open(os.path.join(icons, "icon.ico"), "wb").write(ico([(s, pngs[s]) for s in (32, 16, 24, 48, 64, 256)]))
open(os.path.join(icons, "icon.icns"), "wb").write(icns(
    [(b"icp4", pngs[16]), (b"icp5", pngs[32]), (b"icp6", pngs[64]), (b"ic07", pngs[128]),
     (b"ic08", pngs[256]), (b"ic09", pngs[512])]))
