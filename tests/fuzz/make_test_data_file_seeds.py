#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_test_data_file: small valid test data files
of each layout, each behind the harness's mode byte (0 no link, 1 linked V8
"TR-380" with capacity mode*4 records, 2 linked V7 "TR-380")."""
import os
import struct

BLOCK = 256
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "fuzz_test_data_file")


def standard(name, g20, g60, g85, tol, time, tail=b"\0" * 4):
    return bytes([1]) + name.encode().ljust(7, b"\0") + struct.pack("<ffffI", g20, g60, g85, tol, time) + tail


def record(name, g20, g60, g85, time, tail=b"\0" * 8):
    return bytes([1]) + name.encode().ljust(7, b"\0") + struct.pack("<fffI", g20, g60, g85, time) + tail


def header(version, count, model, v8, capacity=(0, 0)):
    h = bytearray(BLOCK)
    h[0:len(version)] = version.encode()
    h[16:20] = struct.pack("<I", 1700000000)
    h[23] = count
    if v8:
        h[24:32] = struct.pack(">II", *capacity)
        h[44:44 + len(model)] = model.encode()
    else:
        h[32:32 + len(model)] = model.encode()
    return bytes(h)


def v8_file(version, model, standards, capacity=(50, 127)):
    out = header(version, len(standards), model, True, capacity)
    for index, (std, recs) in enumerate(standards):
        slots = [struct.pack("<I", index) + struct.pack(">I", len(recs)) + bytes(24), std] + recs
        slots += [bytes(32)] * (-len(slots) % 8)
        out += b"".join(slots)
    return out


def v67_file(version, model, standards):
    out = header(version, len(standards), model, False)
    for std, recs in standards:
        entries = [std[:28]] + [r[:28] for r in recs]
        for first in range(0, len(entries), 9):
            chunk = entries[first:first + 9]
            block = bytes([0, len(recs), len(chunk), 0]) + b"".join(chunk)
            out += block.ljust(BLOCK, b"\0")
    return out


def recs(n):
    return [record(str(j + 1), 10.0 + j, 50.5, 80.0, 1709208000 + j, bytes(range(8))) for j in range(n)]


SEEDS = {
    "v8_one_standard_7_records": (0, v8_file("V8.01", "TR-380", [(standard("std", 12.5, 45.0, 90.0, 2.0, 1709208000), recs(7))])),
    "v8_linked_two_standards": (25, v8_file("V8.01", "TR-380", [
        (standard("A", 1, 2, 3, 2, 1), []),
        (standard("B", 4, 5, 6, 1.5, 2, b"\1\2\3\4"), recs(14))])),
    "v7_linked_7_records": (2, v67_file("V7.2", "TR-380", [(standard("std", 12.5, 45.0, 90.0, 2.0, 1709208000), recs(7))])),
    "v6_two_standards_continued": (0, v67_file("V6.1", "tr300", [
        (standard("S1", 0, 60, 0, 2, 5), recs(10)),
        (standard("S2", 0, 61, 0, 2, 6), recs(20))])),
    "v6_initial_version_empty": (0, v67_file("v6.0", "", [])),
}

os.makedirs(OUT, exist_ok=True)
for name, (mode, data) in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes([mode]) + data)
