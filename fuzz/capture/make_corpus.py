#!/usr/bin/env python3
"""Writes the seeds of fuzz_capture into corpus/: the captures decode and replay meet (own
nanosecond pcap, a foreign big-endian microsecond pcap, pcapng, a file cut inside a record),
time stamps at and beyond the last instant a 64-bit nanosecond count holds, and an empty
input."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
FRAME = b"\xff\xff" + bytes(range(24))


def pcap(magic, endian, stamps, scale):
    out = struct.pack(endian + "IHHiIII", magic, 2, 4, 0, 0, 65535, 147)
    for sec, frac in stamps:
        out += struct.pack(endian + "IIII", sec, frac // scale, len(FRAME), len(FRAME)) + FRAME
    return out


def block(kind, body):
    length = 12 + len(body)
    return struct.pack("<II", kind, length) + body + struct.pack("<I", length)


def pcapng(tsresol, ticks):
    out = block(0x0A0D0D0A, struct.pack("<IHHq", 0x1A2B3C4D, 1, 0, -1))
    options = struct.pack("<HHB3x", 9, 1, tsresol) + struct.pack("<HH", 0, 0)
    out += block(1, struct.pack("<HHI", 147, 0, 65535) + options)
    for t in ticks:
        body = struct.pack("<IIIII", 0, t >> 32, t & 0xFFFFFFFF, len(FRAME), len(FRAME))
        out += block(6, body + FRAME + b"\0\0")
    return out


def main():
    os.makedirs(HERE, exist_ok=True)
    stamps = [(1700000000, 0), (1700000000, 25000000), (1700000001, 999999999)]
    own = pcap(0xA1B23C4D, "<", stamps, 1)
    seeds = {
        "empty": b"",
        "own.pcap": own,
        "cut.pcap": own[:-5],
        "foreign-us.pcap": pcap(0xA1B2C3D4, ">", stamps, 1000),
        "ns-last.pcapng": pcapng(9, [2**63 - 1]),
        "ns-2-63.pcapng": pcapng(9, [1700000000 * 10**9, 2**63]),
        "s-2-62.pcapng": pcapng(0, [1700000000, 2**62]),
    }
    for name, data in seeds.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
