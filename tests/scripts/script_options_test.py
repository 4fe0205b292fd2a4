#!/usr/bin/env python3
"""The scripts and build tools as a person calls them: run.sh builds with ORV_JOBS compile
jobs and hands its words to the program; the seed-corpus maker answers --help and never takes
an option for the folder it writes into.

Usage: script_options_test.py <fuzz_make_corpus program>"""

import os
import stat
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
CORPUS_MAKER = None

# Stand-ins on PATH: every package counts as installed, and cmake only writes down how it
# was called (a build makes a program that says what it was given).
DPKG_QUERY = "#!/bin/sh\nprintf 'install ok installed'\n"
CMAKE = """#!/bin/sh
echo "$*" >> "$CMAKE_LOG"
if [ "$1" = --build ]; then
    mkdir -p "$2/app"
    printf '#!/bin/sh\\necho "orv ran with: $*"\\n' > "$2/app/orv"
    chmod +x "$2/app/orv"
fi
"""


def write_program(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, stat.S_IRWXU)


class RunScript(unittest.TestCase):
    def run_script(self, jobs, args):
        with tempfile.TemporaryDirectory(prefix="orv-runsh-") as tmp:
            bin_dir = os.path.join(tmp, "bin")
            os.mkdir(bin_dir)
            write_program(os.path.join(bin_dir, "dpkg-query"), DPKG_QUERY)
            write_program(os.path.join(bin_dir, "cmake"), CMAKE)
            env = dict(os.environ)
            env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
            env["CMAKE_LOG"] = os.path.join(tmp, "cmake.log")
            env["ORV_RUN_BUILD"] = os.path.join(tmp, "build")
            env.pop("ORV_JOBS", None)
            if jobs is not None:
                env["ORV_JOBS"] = jobs
            done = subprocess.run([os.path.join(ROOT, "run.sh")] + args, env=env, capture_output=True, text=True,
                                  timeout=120)
            with open(env["CMAKE_LOG"]) as f:
                log = f.read().splitlines()
            return done, log

    def test_the_build_takes_orv_jobs_and_the_program_the_words(self):
        for jobs, want in (("3", "-j 3"), (None, "-j %d" % os.cpu_count())):
            with self.subTest(jobs=jobs):
                done, log = self.run_script(jobs, ["--version", "a b.orv"])
                self.assertEqual(done.returncode, 0, done.stderr)
                builds = [line for line in log if line.startswith("--build")]
                self.assertEqual(len(builds), 1, log)
                self.assertIn(" " + want + " ", builds[0] + " ")
                self.assertEqual(done.stdout, "orv ran with: --version a b.orv\n")


class CorpusMaker(unittest.TestCase):
    CASES = [
        # (words, exit status, usage on stdout, expected in stderr)
        (["--help"], 0, True, ""),
        (["-h"], 0, True, ""),
        (["--bogus"], 2, False, "unknown option '--bogus'"),
        (["-"], 2, False, "unknown option '-'"),
        ([], 2, False, "usage:"),
        (["one", "two"], 2, False, "usage:"),
    ]

    def test_options_are_answered_and_never_written_into(self):
        for words, code, usage_out, err in self.CASES:
            with self.subTest(words=words), tempfile.TemporaryDirectory(prefix="orv-corpus-") as tmp:
                done = subprocess.run([CORPUS_MAKER] + words, cwd=tmp, capture_output=True, text=True, timeout=60,
                                      env=dict(os.environ, ORV_DISPLAY="headless"))
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertEqual(done.stdout.startswith("usage:"), usage_out, done.stdout)
                self.assertIn(err, done.stderr)
                self.assertEqual(os.listdir(tmp), [], "nothing is written where it ran")


if __name__ == "__main__":
    CORPUS_MAKER = sys.argv.pop(1)
    unittest.main(verbosity=2)
