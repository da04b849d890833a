"""Checks that an optimised build of the demo came out hardened: a position-independent
executable with full RELRO (relocations read-only and bound at start-up), a stack protector,
and fortified library calls. Usage: check_hardening.py <executable> [--no-fortified-calls]

With Clang, glibc fortifies no call this program makes (its printf wrappers need a GCC
extension), so the fortified calls are only looked for in GCC builds."""

import subprocess
import sys


def readelf(*args):
    return subprocess.run(["readelf", "--wide", *args], check=True, capture_output=True,
                          text=True).stdout


def main(path, expect_fortified=True):
    header, segments, dynamic = readelf("-h", path), readelf("-l", path), readelf("-d", path)
    symbols = readelf("--dyn-syms", path)
    problems = []
    if "DYN (Position-Independent Executable file)" not in header and "Flags: NOW PIE" not in dynamic:
        problems.append("not a position-independent executable")
    if "GNU_RELRO" not in segments:
        problems.append("no RELRO segment")
    if "BIND_NOW" not in dynamic and "NOW" not in dynamic:
        problems.append("relocations not bound at start-up (partial RELRO only)")
    if "__stack_chk_fail" not in symbols:
        problems.append("no stack protector")
    if expect_fortified and "_chk@" not in symbols.replace("__stack_chk_fail@", ""):
        problems.append("no fortified library calls")
    for problem in problems:
        print(f"{path}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], "--no-fortified-calls" not in sys.argv[2:]))
