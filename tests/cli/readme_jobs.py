#!/usr/bin/env python3
"""The README's jobs, run as written there.

Each job's command is the fenced block after its "<!-- job: NAME -->" marker
in README.md, run by the shell in a folder holding the files it names, with
vellomar-sum reached through PATH: a ROM whose 16-bit sum of big-endian words
is the one the job expects, an STM32 application's flash as Intel HEX, the
same image with the CRC stored (for the identify job), and a few images with
the check list the README says how to make. The ELF job is the Cortex-M
project's post-build step, which cortex_m_readme.py builds and checks.

Usage: readme_jobs.py VELLOMAR_SUM README.md
"""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile


def jobs(readme):
    text = open(readme, encoding="utf-8").read()
    found = {m.group(1): m.group(2).strip() for m in re.finditer(r"<!-- job: (\S+) -->\n```[a-z]*\n(.*?)```\n", text, re.S)}
    for name in ("rom", "stm32", "elf", "identify", "check"):
        if name not in found:
            sys.exit(f"README.md has no job {name}")
    return found


def intel_hex(base, data):
    def record(kind, address, payload):
        body = bytes([len(payload), address >> 8, address & 0xFF, kind]) + payload
        return ":" + (body + bytes([(-sum(body)) & 0xFF])).hex().upper() + "\n"
    lines = [record(4, 0, bytes([base >> 24, (base >> 16) & 0xFF]))]
    for at in range(0, len(data), 16):
        lines.append(record(0, (base + at) & 0xFFFF, data[at:at + 16]))
    return "".join(lines) + ":00000001FF\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tool, readme = os.path.abspath(sys.argv[1]), sys.argv[2]
    found = jobs(readme)
    rng = random.Random(30)
    failures = []
    with tempfile.TemporaryDirectory(prefix="vellomar-readme-") as root:
        bin_dir = os.path.join(root, "bin")
        os.mkdir(bin_dir)
        shutil.copy(tool, os.path.join(bin_dir, "vellomar-sum"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))

        def run(command, cwd, want=0):
            result = subprocess.run(command, shell=True, cwd=cwd, env=env, capture_output=True, text=True)
            if result.returncode != want:
                failures.append(f"{command}: exit {result.returncode}, not {want}\n{result.stdout}{result.stderr}")
            return result.stdout

        work = os.path.join(root, "work")
        os.mkdir(work)
        # A ROM whose last word makes the 16-bit sum of big-endian words 1F3A.
        rom = bytearray(rng.randrange(256) for _ in range(0x2000))
        words = sum(int.from_bytes(rom[i:i + 2], "big") for i in range(0, len(rom) - 2, 2))
        rom[-2:] = ((0x1F3A - words) & 0xFFFF).to_bytes(2, "big")
        open(os.path.join(work, "rom.bin"), "wb").write(rom)
        run(found["rom"], work)
        rom[0] ^= 1
        open(os.path.join(work, "rom.bin"), "wb").write(rom)
        run(found["rom"], work, want=1)

        # 64 KiB of flash at 08000000, its last four bytes erased, for the CRC.
        flash = bytes(rng.randrange(256) for _ in range(0xFFFC)) + b"\xff" * 4
        open(os.path.join(work, "app.hex"), "w").write(intel_hex(0x08000000, flash))
        out = run(found["stm32"], work)
        if not os.path.exists(os.path.join(work, "app-crc.hex")):
            failures.append("the STM32 job wrote no app-crc.hex")
        else:
            verify = found["stm32"].replace("--store 0800FFFC -o app-crc.hex app.hex", "--verify 0800FFFC app-crc.hex")
            if "app-crc.hex: OK" not in run(verify, work):
                failures.append(f"{verify} does not find the CRC stored")
            # The identify job, over the image with its CRC.
            found_dir = os.path.join(root, "identify")
            os.mkdir(found_dir)
            shutil.copy(os.path.join(work, "app-crc.hex"), os.path.join(found_dir, "app.hex"))
            first = run(found["identify"], found_dir).split("\n")[0]
            if "--algorithm CRC-32/MPEG-2 --read 4" not in first or out.split("\n")[1] not in run(
                    first.split("  #")[0], found_dir):
                failures.append(f"the identify job's first match is not the CRC stored: {first}")

        # A check list made as the README says, then checked: silent and 0,
        # or the file that changed named and 1.
        lists = os.path.join(root, "lists")
        os.mkdir(lists)
        for name in ("a.bin", "b.bin", "c.bin"):
            open(os.path.join(lists, name), "wb").write(bytes(rng.randrange(256) for _ in range(0x400)))
        made = re.search(r"made once with `(vellomar-sum [^`]*)`", " ".join(open(readme, encoding="utf-8").read().split()))
        if not made:
            failures.append("the README does not say how the check list is made")
        else:
            run(made.group(1), lists)
            if run(found["check"], lists) != "":
                failures.append("the check job printed lines for files that match")
            open(os.path.join(lists, "b.bin"), "ab").write(b"\0")
            if run(found["check"], lists, want=1) != "b.bin: FAILED\n":
                failures.append("the check job does not name the file that changed")

    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if failures:
        return 1
    print("PASS: the README's jobs, as written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
