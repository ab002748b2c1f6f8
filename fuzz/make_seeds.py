#!/usr/bin/env python3
"""Writes the hand-made seed inputs of host_call_fuzzer into fuzz/corpus.

Each seed is a host session in the harness's script format (fuzz/host_call_fuzzer.cpp and
fuzz/host_script.h): a head byte (call kind * 4 + instance slot) and the call's arguments.
Run it again after changing the format; the fuzzer grows its own corpus from these.
"""
import pathlib
import struct

CREATE, DISPATCH, SET, GET, PROCESS, REPLACING = range(6)
NULL, TEXT, HOLDER0, HOLDER1 = range(4)
FLOAT_EDGES = 20  # entries of HostScript's float table


def head(kind, slot=0):
    return bytes([kind * 4 + slot])


def create(slot=0, answer=None):
    if answer is None:
        return head(CREATE, slot) + b"\x02"  # the host answers 2300
    if answer == 0:
        return head(CREATE, slot) + b"\x00"
    return head(CREATE, slot) + b"\x01" + struct.pack("<i", answer)


def index(i):
    return struct.pack("<i", i)


def real(x=None, edge=None):
    if edge is not None:
        return bytes([edge])
    return b"\xff" + struct.pack("<f", x)


def integer(v):
    return struct.pack("<q", v)  # the value argument is pointer-wide: 8 bytes on x86_64


def dispatch(op, i=0, value=0, ptr=TEXT, opt=None, slot=0, value_ptr=None, name="DMX"):
    out = head(DISPATCH, slot) + struct.pack("<i", op) + index(i)
    if value_ptr is None:
        out += b"\x01" + b"\x00" + integer(value)
    else:
        out += b"\x00" + bytes([value_ptr])
    out += bytes([ptr]) + (opt if opt is not None else real(edge=0))
    if op == 4 and ptr != NULL:
        raw = name.encode()
        out += bytes([len(raw)]) + raw
    return out


def set_level(i, level, slot=0):
    return head(SET, slot) + index(i) + level


def get_level(i, slot=0):
    return head(GET, slot) + index(i)


def display(i, slot=0, ptr=TEXT):
    return dispatch(7, i, ptr=ptr, slot=slot)


def audio(kind, inputs, outputs, frames, slot=0):
    return head(kind, slot) + bytes([0 if inputs else 1, 0 if outputs else 1]) + struct.pack(
        "<i", frames)


EDGE_CHANNELS = [0, 1, 8, 9, 98, 99, 255, 510, 511, 512, -1]

SEEDS = {
    "every_opcode": create() + b"".join(dispatch(op) for op in range(-1, 79) if op != 1)
    + dispatch(1),
    "every_opcode_null_ptr": create() + b"".join(
        dispatch(op, ptr=NULL) for op in range(-1, 79) if op != 1),
    "channel_edges": create() + b"".join(
        set_level(c, real(0.5)) + get_level(c) + display(c) + dispatch(8, c) + dispatch(6, c)
        for c in EDGE_CHANNELS),
    "float_edges": create() + b"".join(
        set_level(3, real(edge=e)) + get_level(3) + display(3) for e in range(FLOAT_EDGES)),
    "two_instances": create(0) + create(1) + set_level(0, real(1.0), 0) + set_level(
        0, real(0.0), 1) + display(0, 1) + display(0, 0) + set_level(1, real(0.5), 1) + display(
        1, 1) + dispatch(1, slot=0) + create(0) + display(0, 0) + get_level(1, 1),
    "close_and_recreate": b"".join(create(s) for s in range(4)) + b"".join(
        create(s) + display(s, s) for s in range(4)) + b"".join(
        dispatch(1, slot=s) for s in range(4)) + create(2),
    "speaker_holders": create() + dispatch(69, value_ptr=HOLDER0, ptr=HOLDER1) + dispatch(
        69, value_ptr=NULL, ptr=NULL) + dispatch(42, value_ptr=HOLDER0, ptr=HOLDER1) + dispatch(
        69, value_ptr=HOLDER1, ptr=HOLDER0),
    "program_names": create() + b"".join(
        dispatch(4, name=n) + dispatch(5) for n in ["", "x" * 31, "y" * 32, "z" * 63, "Luma"]) +
    dispatch(4, ptr=NULL) + dispatch(5, ptr=NULL),
    "audio": create() + b"".join(
        audio(kind, i, o, f) for kind in (PROCESS, REPLACING) for i in (True, False)
        for o in (True, False) for f in (0, 64, -1, 2**31 - 1)),
    "version_answers": create(0, 0) + create(1, -1) + create(2, 1) + create(3) + display(
        5, 1) + display(5, 2) + display(5, 3),
    # Slots 2 and 3 hold live instances: universes 1 and 2 (a display request maps its block at
    # once), audio, texts of the universe parameter, a move, the other callback.
    "live_universes": create(2) + create(3) + set_level(0, real(0.5), 2) + set_level(
        0, real(0.25), 3) + set_level(512, real(1 / 63), 3) + display(0, 3) + set_level(
        5, real(0.5), 3) + audio(
        REPLACING, True, True, 64, 2) + audio(REPLACING, True, True, 64, 3) + display(
        512, 3) + dispatch(8, 512, slot=3) + dispatch(6, 512, slot=3) + dispatch(
        26, 512, slot=3) + set_level(0, real(0.75), 3) + display(0, 3) + set_level(
        512, real(edge=2), 2) + display(1, 2) + audio(PROCESS, False, False, 0, 2) + set_level(
        512, real(edge=7), 3) + audio(PROCESS, True, True, 64, 3) + get_level(
        512, 2) + dispatch(1, slot=2) + audio(REPLACING, True, True, 64, 3),
    "settings": create() + dispatch(2, value=0) + dispatch(2, value=1) + dispatch(
        2, value=-1) + dispatch(3) + dispatch(10, opt=real(edge=7)) + dispatch(
        11, value=-5) + dispatch(43, value=100, opt=real(edge=10)) + dispatch(
        12, value=0) + dispatch(12, value=1) + dispatch(73, value=-3) + dispatch(
        59, i=65, value=3, opt=real(2.9)) + dispatch(9),
}

corpus = pathlib.Path(__file__).resolve().parent / "corpus"
corpus.mkdir(exist_ok=True)
for name, data in SEEDS.items():
    (corpus / name).write_bytes(data)
