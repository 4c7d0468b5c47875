#!/usr/bin/env python3
"""vellomar-sum --store, round trip: every store over a table of formats x
algorithms x field layouts either is refused leaving no file, or writes a
copy whose stored value is the copy's own: --verify passes on it, an
independent oracle (zlib, a bitwise CRC, a plain sum over the copy's memory)
gives the stored bytes, and storing again changes no byte. srec_cat's
-fill ... -crc32-l-e is a second oracle for the padded image.

Usage: store_round_trip.py VELLOMAR_SUM"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import zlib

PROGRAM = sys.argv[1]
BASE = 0x08000000
DATA = 0x1200  # 4.5 KiB of application
FLASH_END = 0x40000  # the CRC at the top of a 256 KiB flash
FILL = 0xFF
failures = []


def run(*args):
    return subprocess.run([PROGRAM, *args], capture_output=True, text=True)


# --- images written and read independently of the program -----------------

def write_ihex(path, base, data):
    lines, upper = [], None
    for at in range(0, len(data), 16):
        address = base + at
        if address >> 16 != upper:
            upper = address >> 16
            record = [2, 0, 0, 4, upper >> 8, upper & 0xFF]
            lines.append(record)
        chunk = data[at:at + 16]
        lines.append([len(chunk), (address >> 8) & 0xFF, address & 0xFF, 0, *chunk])
    lines.append([0, 0, 0, 1])
    with open(path, "w") as f:
        for record in lines:
            f.write(":" + "".join("%02X" % b for b in record) + "%02X\n" % (-sum(record) & 0xFF))


def write_srec(path, base, data):
    with open(path, "w") as f:
        for at in range(0, len(data), 16):
            address = base + at
            chunk = data[at:at + 16]
            record = [len(chunk) + 5, *address.to_bytes(4, "big"), *chunk]
            f.write("S3" + "".join("%02X" % b for b in record) + "%02X\n" % (~sum(record) & 0xFF))
        f.write("S70500000000FA\n")


def read_memory(path, kind):
    """{address: byte} of a binary, an Intel HEX or an S-record file."""
    memory = {}
    if kind == "binary":
        with open(path, "rb") as f:
            return dict(enumerate(f.read()))
    upper = 0
    for line in open(path):
        line = line.strip()
        if not line:
            continue
        raw = bytes.fromhex(line[1:] if kind == "ihex" else line[2:])
        if kind == "ihex":
            count, address, rtype = raw[0], raw[1] << 8 | raw[2], raw[3]
            if rtype == 0:
                for i, b in enumerate(raw[4:4 + count]):
                    memory[upper + address + i] = b
            elif rtype == 4:
                upper = (raw[4] << 8 | raw[5]) << 16
            elif rtype == 2:
                upper = (raw[4] << 8 | raw[5]) << 4
        else:
            width = {"1": 2, "2": 3, "3": 4}.get(line[1])
            if width:
                address = int.from_bytes(raw[1:1 + width], "big")
                for i, b in enumerate(raw[1 + width:-1]):
                    memory[address + i] = b
    return memory


# --- the oracles ------------------------------------------------------------

def crc_bitwise(data, width, poly, init, refin, refout, xorout):
    top, mask, register = 1 << (width - 1), (1 << width) - 1, init
    for byte in data:
        if refin:
            byte = int("{:08b}".format(byte)[::-1], 2)
        register ^= byte << (width - 8) if width >= 8 else byte >> (8 - width)
        for _ in range(8):
            register = ((register << 1) ^ poly if register & top else register << 1) & mask
    if refout:
        register = int("{:0{}b}".format(register, width)[::-1], 2)
    return register ^ xorout


def units(data, read, endian):
    """The range's whole units, each as the number it reads as."""
    whole = len(data) - len(data) % read
    return [int.from_bytes(data[i:i + read], endian) for i in range(0, whole, read)]


def fed(data, read, endian):
    """The bytes an algorithm is fed: each unit most significant byte first."""
    return b"".join(u.to_bytes(read, "big") for u in units(data, read, endian))


ALGORITHMS = {
    # name: (options, field size, value of the range's bytes)
    "crc32": (["--algorithm", "CRC-32"], 4, lambda d: zlib.crc32(d)),
    "mpeg2-words": (["--algorithm", "CRC-32/MPEG-2", "--read", "4"], 4,
                    lambda d: crc_bitwise(fed(d, 4, "little"), 32, 0x04C11DB7, 0xFFFFFFFF, False, False, 0)),
    "modbus": (["--algorithm", "CRC-16/MODBUS"], 2, lambda d: crc_bitwise(d, 16, 0x8005, 0xFFFF, True, True, 0)),
    "twos-8": (["--form", "twos"], 1, lambda d: -sum(d) & 0xFF),
    "ones-16-big": (["--read", "2", "--add", "2", "--endian", "big", "--form", "ones"], 2,
                    lambda d: ~sum(units(d, 2, "big")) & 0xFFFF),
}
BIG = {"ones-16-big"}

# name: (range options, field address, whether the store must succeed);
# addresses relative to the data's first byte.
LAYOUTS = {
    "after-range": (lambda b: ["--to", "%X" % (b + DATA - 5)], DATA - 4, True),
    "inside-end": (lambda b: ["--to", "%X" % (b + DATA - 1)], DATA - 4, True),
    "past-data-pad": (lambda b: ["--to", "%X" % (b + FLASH_END - 5), "--pad"], FLASH_END - 4, True),
    "past-data": (lambda b: ["--to", "%X" % (b + FLASH_END - 5)], FLASH_END - 4, False),
    "past-data-no-end": (lambda b: [], DATA + 0x100, False),
}


def oracle(path, kind, base, start, end, field, size, value_of):
    """The value over [start, end] of the file's memory, the field and every
    byte no record gives reading as the fill."""
    memory = read_memory(path, kind)
    data = bytes(FILL if field <= a < field + size else memory.get(a, FILL) for a in range(start, end + 1))
    return value_of(data)


def check(kind, algorithm, layout, folder):
    base = 0 if kind == "binary" else BASE
    options, size, value_of = ALGORITHMS[algorithm]
    range_of, field_offset, succeeds = LAYOUTS[layout]
    field = base + field_offset
    name = "%s/%s/%s" % (kind, algorithm, layout)
    data = random.Random(name).randbytes(DATA)
    source = os.path.join(folder, "app." + {"binary": "bin", "ihex": "hex", "srec": "s37"}[kind])
    if kind == "binary":
        open(source, "wb").write(data)
    else:
        (write_ihex if kind == "ihex" else write_srec)(source, base, data)
    request = ["--fill", "%02X" % FILL, *options, *range_of(base)]
    if kind != "binary":
        request += ["--input", kind]
    copy = os.path.join(folder, "copy-" + os.path.basename(source))
    stored = run(*request, "--store", "%X" % field, "-o", copy, source)
    if not succeeds:
        if stored.returncode == 0 or os.path.exists(copy) or len(os.listdir(folder)) != 1:
            failures.append("%s: should be refused leaving no file: exit %d, %s" % (name, stored.returncode, stored.stderr))
        elif "--pad" not in stored.stderr:
            failures.append("%s: the refusal should name --pad: %s" % (name, stored.stderr))
        return
    if stored.returncode != 0:
        failures.append("%s: exit %d: %s" % (name, stored.returncode, stored.stderr))
        return
    verified = run(*request, "--verify", "%X" % field, copy)
    if verified.returncode != 0 or not verified.stdout.endswith(": OK\n"):
        failures.append("%s: --verify on the copy: exit %d: %s%s" % (name, verified.returncode, verified.stdout,
                                                                    verified.stderr))
    end = base + (FLASH_END if "past" in layout else DATA) - 1
    if "--to" in request:
        end = int(request[request.index("--to") + 1], 16)
    value = oracle(copy, kind, base, base, end, field, size, value_of)
    memory = read_memory(copy, kind)
    bytes_stored = bytes(memory.get(field + i, -1) & 0xFF for i in range(size))
    want = value.to_bytes(size, "big" if algorithm in BIG else "little")
    if bytes_stored != want:
        failures.append("%s: stored %s, the oracle gives %s" % (name, bytes_stored.hex(), want.hex()))
    again = os.path.join(folder, "again-" + os.path.basename(source))
    restored = run(*request, "--store", "%X" % field, "-o", again, copy)
    if restored.returncode != 0 or open(again, "rb").read() != open(copy, "rb").read():
        failures.append("%s: storing again over the copy changed it (exit %d)" % (name, restored.returncode))
    if kind == "ihex" and algorithm == "crc32" and layout == "past-data-pad" and shutil.which("srec_cat"):
        theirs = os.path.join(folder, "srec_cat.hex")
        subprocess.run(["srec_cat", source, "-intel", "-fill", "0xFF", "0x%X" % base, "0x%X" % field,
                        "-crc32-l-e", "0x%X" % field, "-o", theirs, "-intel"], check=True)
        if read_memory(theirs, "ihex").get(field) is None or \
                bytes(read_memory(theirs, "ihex")[field + i] for i in range(4)) != bytes_stored:
            failures.append("%s: srec_cat stores another CRC" % name)


def main():
    cases = 0
    for kind in ("binary", "ihex", "srec"):
        for algorithm in ALGORITHMS:
            for layout in LAYOUTS:
                with tempfile.TemporaryDirectory() as folder:
                    check(kind, algorithm, layout, folder)
                cases += 1
    for failure in failures:
        print(failure)
    print("%d passed, %d failed" % (cases - len({f.split(":")[0] for f in failures}), len({f.split(":")[0] for f in failures})))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
