#!/usr/bin/env python3
"""Writes the registry reader's seed files (tests/fuzz/corpus/registry): well-formed
databases and near misses."""
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parents[2] / "fuzz" / "corpus" / "registry"


def database(keys):
    body = b"ORVREG" + struct.pack("<HI", 1, len(keys))
    for path, value in keys:
        p = path.encode("cp1252")
        body += struct.pack("<H", len(p)) + p
        if value is None:
            body += b"\x00"
        else:
            v = value.encode("cp1252")
            body += b"\x01" + struct.pack("<I", len(v)) + v
    return body + struct.pack("<I", zlib.crc32(body) & 0xFFFFFFFF)


seeds = {
    "empty.dat": database([]),
    "clsid.dat": database([("CLSID", None)]),
    "types.dat": database([
        ("CLSID", None),
        (".orp", "Orv.Project"),
        ("Orv.Project", "Orv Project"),
        ("Orv.Project\\shell", None),
        ("Orv.Project\\shell\\open", None),
        ("Orv.Project\\shell\\open\\command", "\"/usr/bin/orv\" \"%1\""),
        ("CLSID\\{00021A20-0000-0000-C000-000000000046}\\DefaultIcon", "orvres.dll,1"),
    ]),
}
bad = bytearray(seeds["types.dat"])
bad[12] ^= 0xFF
seeds["bad_crc.dat"] = bytes(bad)
seeds["truncated.dat"] = seeds["types.dat"][:-9]
for name, data in seeds.items():
    (HERE / name).write_bytes(data)
