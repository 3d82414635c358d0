#!/usr/bin/env python3
"""Plot a game's frame times from the JSON lines `hollin --stats-json FILE` writes.

    tools/stats/plot-stats.py stats.jsonl frames.png [--width 900] [--height 320]

One line per second of game time: the average frame time (green) and the longest frame (orange),
in milliseconds, with a dotted guide at one frame of 30 fps. Only the Python standard library is
used (the PNG is written with zlib), so the script runs wherever the player's tests run.
"""
import argparse
import json
import struct
import sys
import zlib

# A 3x5 pixel font for the axis labels: digits, ".", and the letters the labels use.
GLYPHS = {
    "0": "111101101101111", "1": "010110010010111", "2": "111001111100111", "3": "111001111001111",
    "4": "101101111001001", "5": "111100111001111", "6": "111100111101111", "7": "111001001001001",
    "8": "111101111101111", "9": "111101111001111", ".": "000000000000010", "m": "000111111101101",
    "s": "000011110001110", " ": "000000000000000", "f": "011100110100100", "p": "000111101111100",
}


class Canvas:
    def __init__(self, width, height, background):
        self.width, self.height = width, height
        self.rows = [bytearray(bytes(background) * width) for _ in range(height)]

    def dot(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][3 * x:3 * x + 3] = bytes(color)

    def line(self, x0, y0, x1, y1, color):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), color)

    def text(self, x, y, text, color, scale=2):
        for ch in text:
            glyph = GLYPHS.get(ch, GLYPHS[" "])
            for gy in range(5):
                for gx in range(3):
                    if glyph[gy * 3 + gx] == "1":
                        for sy in range(scale):
                            for sx in range(scale):
                                self.dot(x + gx * scale + sx, y + gy * scale + sy, color)
            x += 4 * scale

    def png(self):
        raw = b"".join(b"\x00" + bytes(row) for row in self.rows)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def read(path):
    points = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line:
                continue
            try:
                record = json.loads(line)
                points.append((float(record["t"]), float(record["frame_ms_avg"]), float(record["frame_ms_max"])))
            except (ValueError, KeyError, TypeError) as e:
                raise SystemExit(f"plot-stats: {path} line {number}: not a statistics line ({e})")
    if not points:
        raise SystemExit(f"plot-stats: {path} holds no statistics lines")
    return points


def plot(points, width, height):
    c = Canvas(width, height, (24, 28, 36))
    left, right, top, bottom = 70, width - 20, 20, height - 40
    top_ms = max(40.0, max(p[2] for p in points) * 1.1)
    t0, t1 = points[0][0], max(points[-1][0], points[0][0] + 1e-9)

    def x(t):
        return round(left + (t - t0) / (t1 - t0) * (right - left)) if len(points) > 1 else (left + right) // 2

    def y(ms):
        return round(bottom - min(ms, top_ms) / top_ms * (bottom - top))

    grey = (90, 96, 110)
    c.line(left, top, left, bottom, grey)
    c.line(left, bottom, right, bottom, grey)
    for i in range(5):
        ms = top_ms * i / 4
        c.line(left - 4, y(ms), left, y(ms), grey)
        c.text(4, y(ms) - 5, f"{ms:.0f}ms", (200, 200, 210))
    for xx in range(left, right, 6):
        c.dot(xx, y(1000 / 30), (230, 230, 230))
    c.text(left, bottom + 12, f"{t0:.0f}s", (200, 200, 210))
    label = f"{t1:.0f}s"
    c.text(right - 8 * len(label), bottom + 12, label, (200, 200, 210))
    for series, color in ((2, (240, 150, 60)), (1, (90, 210, 110))):
        previous = None
        for p in points:
            here = (x(p[0]), y(p[series]))
            if previous:
                c.line(*previous, *here, color)
            c.dot(*here, color)
            previous = here
    return c.png()


def main(argv):
    parser = argparse.ArgumentParser(description="Plot the frame times of a hollin --stats-json file as a PNG.")
    parser.add_argument("stats")
    parser.add_argument("png")
    parser.add_argument("--width", type=int, default=900)
    parser.add_argument("--height", type=int, default=320)
    args = parser.parse_args(argv)
    if not (200 <= args.width <= 8000 and 120 <= args.height <= 8000):
        raise SystemExit("plot-stats: --width must be 200..8000 and --height 120..8000")
    points = read(args.stats)
    data = plot(points, args.width, args.height)
    with open(args.png, "wb") as f:
        f.write(data)
    print(f"{args.png}: {len(points)} seconds plotted")


if __name__ == "__main__":
    main(sys.argv[1:])
