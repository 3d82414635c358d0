#!/usr/bin/env python3
"""What a listener would hear in a WAV file, such as the one `hollin --audio-capture FILE.wav` writes.

    tools/stats/sound-report.py capture.wav [--window MS] [--threshold LEVEL] [--summary]

Prints the file's length, rate, channels and peak, then one line per stretch of sound: where it starts
and ends in seconds, and its peak. A stretch is a run of windows (default 50 ms) whose loudness (root
mean square over every channel) is above the threshold (default 0.01 of full scale); stretches less
than two windows apart are one. `--summary` prints one line instead: the seconds captured, in how many
of them there was sound, and the peak. Reads 16-, 24- and 32-bit integer and 32- and 64-bit float
files (the capture is 32-bit float). Only the Python standard library is used. Exit status 2 for a
file that is not such a WAV.
"""
import argparse
import math
import struct
import sys


class WavError(Exception):
    pass


def read_wav(path):
    """The samples as floats in -1..1, interleaved, and (channels, rate)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise WavError("cannot read %s: %s" % (path, e.strerror))
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise WavError("%s is not a WAV file (no RIFF/WAVE header)" % path)
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        kind = data[pos:pos + 4]
        size = struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if kind == b"fmt ":
            if len(body) < 16:
                raise WavError("%s: its fmt chunk is %d bytes, too short" % (path, len(body)))
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE and len(body) >= 26:  # WAVE_FORMAT_EXTENSIBLE: the sub-format's code
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif kind == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise WavError("%s has no %s chunk" % (path, "fmt" if fmt is None else "data"))
    code, channels, rate, _, _, bits = fmt
    if channels < 1 or rate < 1:
        raise WavError("%s: %d channels at %d Hz" % (path, channels, rate))
    width = bits // 8
    count = len(samples) // width
    samples = samples[:count * width]
    if code == 3 and bits == 32:
        values = struct.unpack("<%df" % count, samples)
    elif code == 3 and bits == 64:
        values = struct.unpack("<%dd" % count, samples)
    elif code == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % count, samples)]
    elif code == 1 and bits == 32:
        values = [v / 2147483648.0 for v in struct.unpack("<%di" % count, samples)]
    elif code == 1 and bits == 24:
        values = [int.from_bytes(samples[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, len(samples), 3)]
    else:
        raise WavError("%s: format %d with %d bits is not read here" % (path, code, bits))
    return values, channels, rate


def loudness(values):
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else 0.0


def stretches(values, channels, rate, window_ms, threshold):
    """(start s, end s, peak) of each run of loud windows."""
    step = max(1, int(rate * window_ms / 1000)) * channels
    found = []
    for i in range(0, len(values), step):
        chunk = values[i:i + step]
        if loudness(chunk) <= threshold:
            continue
        start, end = i / channels / rate, (i + len(chunk)) / channels / rate
        peak = max(abs(v) for v in chunk)
        if found and start - found[-1][1] < 2 * window_ms / 1000:
            found[-1] = (found[-1][0], end, max(found[-1][2], peak))
        else:
            found.append((start, end, peak))
    return found


def main():
    parser = argparse.ArgumentParser(description="What a listener would hear in a WAV file.")
    parser.add_argument("wav")
    parser.add_argument("--window", type=float, default=50, help="window in milliseconds (default 50)")
    parser.add_argument("--threshold", type=float, default=0.01,
                        help="loudness above which a window has sound (default 0.01)")
    parser.add_argument("--summary", action="store_true", help="one line: seconds with sound, and the peak")
    args = parser.parse_args()
    if not (args.window > 0) or not (args.threshold >= 0):
        parser.error("--window needs a number above 0 and --threshold one of 0 or more")
    try:
        values, channels, rate = read_wav(args.wav)
    except WavError as e:
        print("sound-report: %s" % e, file=sys.stderr)
        return 2
    seconds = len(values) / channels / rate
    peak = max((abs(v) for v in values), default=0.0)
    if args.summary:
        second = rate * channels
        loud = sum(1 for i in range(0, len(values), second) if loudness(values[i:i + second]) > args.threshold)
        print("%.1f s captured, sound in %d of its %d seconds, peak %.2f (%s)" %
              (seconds, loud, math.ceil(seconds), peak, args.wav))
        return 0
    print("%s: %.2f s, %d Hz, %d channels, peak %.2f" % (args.wav, seconds, rate, channels, peak))
    found = stretches(values, channels, rate, args.window, args.threshold)
    for start, end, top in found:
        print("sound from %.2f s to %.2f s, peak %.2f" % (start, end, top))
    if not found:
        print("silence")
    return 0


if __name__ == "__main__":
    sys.exit(main())
