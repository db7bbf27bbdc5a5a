#!/usr/bin/env python3
"""Writes the two mel filter banks (80 and 128 bands) as little-endian float32.

Slaney-style bands for 16 kHz and an FFT of 400 samples, as the Whisper model
family was trained with: n + 2 edges equally spaced on the Slaney mel scale
from 0 to 8,000 Hz, triangles from edge i over i + 1 to i + 2, each scaled by
2 / (edge i + 2 - edge i). Run once; the outputs are committed.
"""
import math
import pathlib
import struct

RATE = 16000
FFT = 400
BINS = FFT // 2 + 1
LINEAR = 200.0 / 3.0
BREAK_HZ = 1000.0
BREAK_MEL = BREAK_HZ / LINEAR
LOG_STEP = math.log(6.4) / 27.0


def hz_to_mel(f):
    return f / LINEAR if f < BREAK_HZ else BREAK_MEL + math.log(f / BREAK_HZ) / LOG_STEP


def mel_to_hz(m):
    return m * LINEAR if m < BREAK_MEL else BREAK_HZ * math.exp(LOG_STEP * (m - BREAK_MEL))


def bank(bands):
    top = hz_to_mel(RATE / 2)
    edges = [mel_to_hz(top * i / (bands + 1)) for i in range(bands + 2)]
    values = []
    for i in range(bands):
        lo, mid, hi = edges[i], edges[i + 1], edges[i + 2]
        scale = 2.0 / (hi - lo)
        for k in range(BINS):
            f = k * RATE / FFT
            w = max(0.0, min((f - lo) / (mid - lo), (hi - f) / (hi - mid)))
            values.append(w * scale)
    return values


def main():
    here = pathlib.Path(__file__).resolve().parent
    for bands in (80, 128):
        v = bank(bands)
        (here / f"mel{bands}.f32").write_bytes(struct.pack(f"<{len(v)}f", *v))


if __name__ == "__main__":
    main()
