#!/usr/bin/env python3
"""Fails when the README's layout table and the tree disagree: a folder of the tree that the
table does not name, or a folder the table names that the tree does not have.

The table is the one under "## Layout". Each row names a folder in backticks in its first
column (`platform/`) and may name folders in its second, by their names inside the row's
folder (`base`) or from the top of the tree (`app/core/`); a name followed by a parenthesis
names, inside it, folders of its own (`outside` (`archive`, `dcl`)). A name written with a
closing slash is a folder and must be there; a name without one counts when it is a folder
and is passed over when it is not (a file, a program).

The folders that count are those holding the files git knows (every file when the tree is
not a git checkout), at most three levels down, less hidden folders other than .ci, build
folders, and the tests' pictures and seed corpora (fixtures/, corpus/). A folder under tests/
that mirrors a folder of the tree (tests/text/model for text/model) is named by the tests
row's "one folder per source folder".

Usage: check_readme_layout.py [tree]   (default: the tree this script belongs to)
"""

import os
import re
import subprocess
import sys

DEPTH = 3
DATA_FOLDERS = {"fixtures", "corpus"}


def counts(folder):
    """Whether a folder (a path relative to the tree, with /) is one the table must name."""
    parts = folder.split("/")
    if len(parts) > DEPTH:
        return False
    if parts[0].startswith("build"):
        return False
    for part in parts:
        if part.startswith(".") and part != ".ci":
            return False
        if part in DATA_FOLDERS:
            return False
    return True


def files_of(tree):
    """The files of the tree, relative to it: git's when it is a checkout, else all."""
    try:
        done = subprocess.run(["git", "-C", tree, "ls-files", "-z"], capture_output=True, check=False)
        if done.returncode == 0 and done.stdout:
            # Only a checkout whose top is this tree (not a folder inside another checkout).
            top = subprocess.run(["git", "-C", tree, "rev-parse", "--show-toplevel"], capture_output=True,
                                 text=True, check=False).stdout.strip()
            if top and os.path.realpath(top) == os.path.realpath(tree):
                return [f for f in done.stdout.decode().split("\0") if f]
    except OSError:
        pass
    out = []
    for here, dirs, names in os.walk(tree):
        dirs[:] = [d for d in dirs if d != ".git"]
        rel = os.path.relpath(here, tree)
        out += [os.path.normpath(os.path.join(rel, n)).replace(os.sep, "/") for n in names]
    return out


def folders_of(files):
    folders = set()
    for f in files:
        parts = f.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            folders.add("/".join(parts[:i]))
    return folders


def table_rows(readme):
    """(line number, first column, second column) of each row of the layout table."""
    rows = []
    in_section = False
    for number, line in enumerate(readme.splitlines(), 1):
        if line.startswith("## "):
            in_section = line.strip() == "## Layout"
            continue
        if not in_section or not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or set(cells[0]) <= set("-: ") or cells[0] == "folder":
            continue
        rows.append((number, cells[0], "|".join(cells[1:])))
    return rows


def check(tree):
    """The problems found, each a line of text; none when table and tree agree."""
    path = os.path.join(tree, "README.md")
    try:
        with open(path, encoding="utf-8") as f:
            readme = f.read()
    except OSError as e:
        return [f"README.md: cannot be read ({e.strerror})"]
    folders = folders_of(files_of(tree))
    rows = table_rows(readme)
    if not rows:
        return ["README.md: no layout table under \"## Layout\""]
    problems = []
    named = set()

    def resolve(token, prefix):
        name = token.rstrip("/")
        for candidate in ([prefix + "/" + name] if prefix else []) + [name]:
            if candidate in folders:
                return candidate
        return None

    for number, first, second in rows:
        heads = re.findall(r"`([^`]*)`", first)
        if len(heads) != 1:
            problems.append(f"README.md:{number}: the first column names no folder in backticks")
            continue
        row = heads[0].rstrip("/")
        if row not in folders:
            problems.append(f"README.md:{number}: the table names {heads[0]}, which the tree does not have")
            continue
        named.add(row)
        # Names inside a parenthesis that follows a name are that name's own folders.
        stack = [row]
        last, last_end = None, -1
        for m in re.finditer(r"`([^`]*)`|\(|\)", second):
            text = m.group(0)
            if text == "(":
                right_after = last and second[last_end:m.start()].strip() == ""
                stack.append(last if right_after else stack[-1])
                last = None
                continue
            if text == ")":
                if len(stack) > 1:
                    stack.pop()
                last = None
                continue
            token = m.group(1)
            last = None
            if "…" in token or "*" in token or " " in token or not token:
                continue
            found = resolve(token, stack[-1])
            if found:
                named.add(found)
                last, last_end = found, m.end()
            elif token.endswith("/"):
                problems.append(f"README.md:{number}: the table names {token} in {heads[0]}, which the tree "
                                "does not have")
    for folder in sorted(folders):
        if not counts(folder) or folder in named:
            continue
        if folder.startswith("tests/") and folder[len("tests/"):] in folders:
            continue  # tests mirroring a folder of the tree
        problems.append(f"README.md: the layout table does not name {folder}/")
    return problems


def main(argv):
    tree = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(os.path.abspath(tree))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} difference(s) between the README's layout table and the tree")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
