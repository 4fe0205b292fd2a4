#!/usr/bin/env python3
"""The README layout check on small trees of its own: each case writes a tree with a README
whose table names its folders, changes one thing, runs scripts/check_readme_layout.py over it
and compares the verdict and the folders it names."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_readme_layout.py")

FILES = [
    "platform/base/windef.h",
    "platform/outside/dcl/dcl.h",
    "platform/outside/dcl/deep/inner/file.h",  # deeper than the check looks
    "platform/resources/rcc/main.cpp",
    "text/model/record.h",
    "app/main.cpp",
    "tests/text/model/record_test.cpp",  # mirrors text/model
    "tests/support/test_directory.h",
    "tests/fuzz/corpus/bmp/seed1",
    "tests/text/fixtures/picture.png",
    "build/test/junk.o",
    ".git-like/hidden.txt",
    ".ci/run",
]

TABLE = [
    "| `platform/` | the layer: `base`, `resources` (with `rcc/`), `outside` (`dcl` over nothing) |",
    "| `text/` | `model` (the stored text) and `orv`, a program's name, not a folder |",
    "| `app/` | the program (`main.cpp`) |",
    "| `tests/` | tests, one folder per source folder, `tests/support/` and `fuzz/` |",
    "| `.ci/` | what CI runs |",
]


def readme(rows):
    return "# x\n\n## Layout\n\n| folder | what it holds |\n|---|---|\n" + "\n".join(rows) + "\n\n## Next\n\n" \
           "| `gone/` | a table of another section is not the layout |\n"


# (name, files added, rows replaced (index -> row, None drops it), rows added, problems expected)
CASES = [
    ("clean", [], {}, [], []),
    ("a folder missing from the table", ["view/palette/palette.h"], {}, [], ["view/", "view/palette/"]),
    ("a nested folder missing", ["platform/outside/cindex/cindex.h"], {}, [], ["platform/outside/cindex/"]),
    ("a row's folder gone", [], {}, ["| `remind/` | the reminder |"], ["remind/, which the tree does not have"]),
    ("a folder in a row gone", [], {1: "| `text/` | `model`, `flow/` |"}, [], ["flow/ in text/"]),
    ("a name outside its parenthesis is the row's",
     [], {0: "| `platform/` | `base`, `resources` (with `rcc/`), `outside`, then (`dcl`) |"}, [],
     ["platform/outside/dcl/"]),
    ("a test folder that mirrors nothing", ["tests/gadgets/gadget_test.cpp"], {}, [], ["tests/gadgets/"]),
    ("a row dropped", [], {3: None}, [], ["tests/", "tests/fuzz/", "tests/support/"]),
]


class CheckReadmeLayout(unittest.TestCase):
    def run_case(self, added, replaced, extra):
        with tempfile.TemporaryDirectory(prefix="check_readme_") as tree:
            for path in FILES + added:
                full = os.path.join(tree, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                open(full, "w").close()
            rows = [replaced.get(i, row) for i, row in enumerate(TABLE)]
            rows = [r for r in rows if r is not None] + extra
            with open(os.path.join(tree, "README.md"), "w", encoding="utf-8") as f:
                f.write(readme(rows))
            return subprocess.run([sys.executable, SCRIPT, tree], capture_output=True, text=True)

    def test_cases(self):
        for name, added, replaced, extra, expected in CASES:
            with self.subTest(name):
                result = self.run_case(added, replaced, extra)
                problems = [l for l in result.stdout.splitlines() if l.startswith("README.md")]
                if not expected:
                    self.assertEqual(result.returncode, 0, result.stdout)
                    self.assertEqual(problems, [])
                    continue
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertEqual(len(problems), len(expected), result.stdout)
                for want in expected:
                    self.assertTrue(any(want in p for p in problems), f"{want!r} not in {result.stdout}")

    def test_a_readme_without_a_table_fails(self):
        with tempfile.TemporaryDirectory(prefix="check_readme_") as tree:
            with open(os.path.join(tree, "README.md"), "w") as f:
                f.write("# x\n\nNo table here.\n")
            result = subprocess.run([sys.executable, SCRIPT, tree], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn("no layout table", result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
