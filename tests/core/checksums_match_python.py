#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes a table of images to a temporary folder and compares what
# checksums_print prints of each, on a 2-Mbit chip, with the same text made
# from Python's zlib.crc32, sums and hashlib.sha256:
#   checksums_match_python.py CHECKSUMS_PRINT
import hashlib
import random
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

CHIP_SIZE = 262144


def images():
    rng = random.Random(20240611)
    yield "empty", b""
    yield "one", b"\x5a"
    # Each side of the SHA-256 padding's block edges.
    for n in (55, 56, 63, 64, 65):
        yield f"len{n}", bytes(rng.randrange(256) for _ in range(n))
    yield "random-1k", rng.randbytes(1024)
    yield "ff-256k", b"\xff" * CHIP_SIZE
    yield "random-2mbit", rng.randbytes(CHIP_SIZE)


def line(what, data):
    return (f"{what}: CRC-32 {zlib.crc32(data):08X}, sum8 {sum(data) % 256:02X}, "
            f"sum16 {sum(data) % 65536:04X}, SHA-256 {hashlib.sha256(data).hexdigest()}")


def counted(n):
    return f"{n:,} byte" + ("" if n == 1 else "s")


def expected(path, data):
    chip = data + b"\xff" * (CHIP_SIZE - len(data))
    return [str(path), line(f"Data ({counted(len(data))})", data),
            line(f"Whole chip as written ({counted(CHIP_SIZE)})", chip)]


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="kestrin-checksums-") as folder:
        table = []
        for name, data in images():
            path = Path(folder) / f"{name}.bin"
            path.write_bytes(data)
            table.append((path, data))
        run = subprocess.run([program, str(CHIP_SIZE)] + [str(p) for p, _ in table],
                             capture_output=True, text=True, check=False)
        if run.returncode != 0:
            print(f"checksums_print failed (exit {run.returncode}): {run.stderr}")
            return 1
        want = [text for path, data in table for text in expected(path, data)]
        got = run.stdout.splitlines()
        failures = 0
        for i in range(max(len(want), len(got))):
            w = want[i] if i < len(want) else "(nothing)"
            g = got[i] if i < len(got) else "(nothing)"
            if w != g:
                failures += 1
                print(f"line {i + 1}:\n  Python:  {w}\n  Kestrin: {g}")
        print(f"{len(table)} images, {failures} lines differ")
        return 1 if failures else 0


sys.exit(main())
