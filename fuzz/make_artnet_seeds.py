#!/usr/bin/env python3
"""Writes the hand-made seed inputs of artnet_receive_fuzzer into fuzz/artnet_corpus.

Each seed is a run of datagrams in the harness's format (fuzz/artnet_receive_fuzzer.cpp): a
control byte (tenths of a second the clock moves first, bit 7 for a flood), the datagram's length
low byte first, and the datagram. Run it again after changing the format; the fuzzer grows its
own corpus from these.
"""
import pathlib
import struct

# olad 0.10.9's ArtPollReply as captured: 198.18.0.2, net 1, sub-net 2, port 1 patched (289).
OLAD_REPLY = bytes.fromhex(
    "4172742d4e6574000021c6120002361900000102043100d2707a4f4c41202d204172744e6574206e6f6465004f"
    "4c41202d204172744e6574206e6f64650000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000002330303031205b315d204f4c410000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000004c0c0c0c00808"
    "0808800000002020202021202020000000000000005ec6e8e417ebc61200020008000000000000000000000000"
    "0000000000000000000000000000")
FLOOD = 0x80


def record(datagram, tenths=0):
    return bytes([tenths]) + struct.pack("<H", len(datagram)) + datagram


def head(op, size):
    return (b"Art-Net\0" + struct.pack("<H", op) + b"\x00\x0e").ljust(size, b"\0")[:size]


def poll(size=22, flags=0x02, top=0x7FFF, bottom=0):
    full = head(0x2000, 12) + bytes([flags, 0x10]) + struct.pack(">HHHH", top, bottom, 0, 0xFF)
    return full[:size]


def changed(at, data, base=OLAD_REPLY):
    return base[:at] + data + base[at + len(data):]


def all_ports_out(reply):
    return changed(182, b"\x80\x80\x80\x80", changed(190, b"\x01\x02\x03\x04", reply))


SEEDS = {
    "olad_reply": record(OLAD_REPLY),
    "olad_reply_every_port": record(all_ports_out(OLAD_REPLY)),
    "reply_cut_short": record(OLAD_REPLY[:194]) + record(OLAD_REPLY[:176]),
    "reply_hostile_counts": record(changed(172, b"\x80\x00")) + record(changed(172, b"\x00\x05")),
    "reply_hostile_addresses": b"".join(
        record(changed(10, a)) for a in (b"\0\0\0\0", b"\xff\xff\xff\xff", b"\x7f\0\0\1",
                                         b"\xef\xff\0\1")),
    "reply_names_unterminated": record(changed(26, b"\x1b" * 146)),
    "controller_reply": record(changed(174, b"\x40\x40\0\0", changed(200, b"\x01"))),
    "bind_indexes": record(changed(211, b"\x01")) + record(changed(211, b"\x02")),
    "found_then_silent": record(OLAD_REPLY) + record(poll(), 50) + record(poll(), 51),
    "flood": record(OLAD_REPLY, 0) + record(changed(10, b"\x0b\0\0\0"), FLOOD) + record(
        OLAD_REPLY, 90) + record(changed(10, b"\x0c\0\0\0"), FLOOD | 11),
    "polls": record(poll()) + record(poll(14)) + record(poll(22, 0x22, 300, 2)) + record(
        poll(18, 0x20, 4, 4)) + record(poll(14, 0x20)) + record(poll(13)),
    "other_opcodes": record(head(0x5000, 530)) + record(head(0x5200, 14)) + record(
        head(0x8100, 28)) + record(b"Art-Nez\0\0\x20") + record(b""),
}

corpus = pathlib.Path(__file__).resolve().parent / "artnet_corpus"
corpus.mkdir(exist_ok=True)
for name, data in SEEDS.items():
    (corpus / name).write_bytes(data)
