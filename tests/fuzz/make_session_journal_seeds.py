#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_session_journal: small session journals with
every kind of record, one cut inside its last line and one with a spoilt check."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "fuzz_session_journal")
HEADER = b"lumetra-session-journal 1\n"


def line(record):
    return b"%08x " % zlib.crc32(record) + record + b"\n"


def standard(g20, g60, g85, time):
    body = bytes([0]) + b"std".ljust(7, b"\0") + struct.pack("<ffffI", g20, g60, g85, 2.0, time) + b"\0" * 8
    return b"standard " + body.hex().encode()


def test(g20, g60, g85, time):
    body = bytes(8) + struct.pack("<fffI", g20, g60, g85, time) + b"\0" * 8
    return b"test " + body.hex().encode()


def main():
    os.makedirs(OUT, exist_ok=True)
    full = HEADER + b"".join(line(r) for r in [
        b"path " + "/home/qc/浅灰.vkg".encode().hex().encode(),
        b"clear",
        standard(50, 60, 70, 1709208000),
        test(51, 61, 71, 1709208001),
        test(52, 62, 72, 1709208002),
        b"edit 1 " + test(53, 63, 73, 1709208003)[5:],
        b"remove 2",
        b"unstandard",
        standard(49, 59, 69, 1709208100),
    ])
    seeds = {
        "every_record": full,
        "cut_in_last_line": full[:-40],
        "spoilt_check": full.replace(b"\n", b"\n0", 1)[: len(full)],
        "empty_session": HEADER + line(b"path ") + line(b"clear"),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
