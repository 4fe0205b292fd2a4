#!/usr/bin/env python3
"""Writes the wave reader's seed files (tests/fuzz/corpus/wave) with Python's own wave
writer: well-formed files of several formats, one with an odd extra chunk, and damaged
ones."""
import struct
import wave
from io import BytesIO
from pathlib import Path

OUT = Path(__file__).resolve().parents[2] / "fuzz" / "corpus" / "wave"


def pcm(channels, width, rate, frames):
    buf = BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(bytes((i * 37) & 0xFF for i in range(frames * channels * width)))
    return buf.getvalue()


seeds = {
    "mono8.wav": pcm(1, 1, 8000, 400),
    "stereo16.wav": pcm(2, 2, 22050, 300),
    "mono24.wav": pcm(1, 3, 44100, 100),
}
# An odd-sized chunk (with its pad byte) between the format and the data.
good = seeds["stereo16.wav"]
extra = b"LIST" + struct.pack("<I", 3) + b"abc\x00"
data_at = good.index(b"data")
body = good[12:data_at] + extra + good[data_at:]
seeds["extra_chunk.wav"] = b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WAVE" + body
seeds["truncated.wav"] = good[:-17]
seeds["no_data.wav"] = good[:data_at]
fmt = bytearray(good)
fmt[20] = 3  # format tag: floating point
seeds["float_tag.wav"] = bytes(fmt)
for name, data in seeds.items():
    (OUT / name).write_bytes(data)
