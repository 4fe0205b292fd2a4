#!/usr/bin/env python3
"""Fails when a program needs a shared library or holds a function it must not link.

Usage: check_links.py PROGRAM [--library NAME]... [--symbol NAME]...
  --library NAME  no needed shared library whose name starts with libNAME
  --symbol NAME   no defined function named NAME (any parameters)
"""

import argparse
import re
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--library", action="append", default=[])
    parser.add_argument("--symbol", action="append", default=[])
    args = parser.parse_args()

    dynamic = subprocess.run(["readelf", "-d", args.program], capture_output=True, text=True, check=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    symbols = subprocess.run(["nm", "-C", "--defined-only", args.program], capture_output=True, text=True,
                             check=True).stdout
    defined = {m.group(1) for m in re.finditer(r"^\S+ [TtWw] ([^(\s]+)\(", symbols, re.MULTILINE)}

    problems = [f"needs {lib}" for lib in needed for name in args.library if lib.startswith("lib" + name)]
    problems += [f"holds {name}" for name in args.symbol if name in defined]
    for p in problems:
        print(f"{args.program}: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
