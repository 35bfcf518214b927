#!/usr/bin/python3
"""tools/check-docs.py against small made-up repositories: a true one passes, and each kind of
untruth is reported with its page and line. The build is a stand-in orvane-render that logs its
arguments and fails on --tick 13, so the test needs no real build and takes a second."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                       "check-docs.py")

SETUP = """\
# fixture

```sh
bash tools/run-demo.sh    # comment
bash tools/run-tests.sh   # comment
```
"""

STAND_IN = """\
#!/bin/sh
echo "$*" >>"$(dirname "$0")/calls"
case "$*" in *--tick?13*) echo "no frame 13" >&2; exit 1 ;; esac
exit 0
"""


def make_repository(root, readme, pages=None):
    for path in ("tools/run-demo.sh", "tools/run-tests.sh", "src/real.cpp", "assets/wall.jpg"):
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        open(os.path.join(root, path), "w").close()
    with open(os.path.join(root, "README.md"), "w") as f:
        f.write(readme)
    os.makedirs(os.path.join(root, "docs"), exist_ok=True)
    for name, text in (pages or {}).items():
        with open(os.path.join(root, "docs", name), "w") as f:
            f.write(textwrap.dedent(text))
    build = os.path.join(root, "build")
    os.makedirs(build, exist_ok=True)
    tool = os.path.join(build, "orvane-render")
    with open(tool, "w") as f:
        f.write(STAND_IN)
    os.chmod(tool, 0o755)


def check(root):
    run = subprocess.run([CHECKER, "--root", root], capture_output=True, text=True)
    calls = os.path.join(root, "build", "calls")
    ran = []
    if os.path.exists(calls):
        with open(calls) as f:
            ran = f.read().splitlines()
    return run.returncode, run.stdout.splitlines(), ran


class CheckDocs(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def test_true_pages_pass_and_only_cheap_commands_run(self):
        make_repository(self.root, SETUP + textwrap.dedent("""\
            See [the guide](docs/guide.md#first-steps), `src/real.cpp` and `build/made.o`.

            ```sh
            mkdir -p out/sheet
            build/orvane-render --dir assets --tick 47124 --png out/frame.png  # one frame
            build/orvane-render --dir assets --orbit 12 \\
              --png out/sheet/%02d.png
            build/orvane-render --dir assets --bench --frames 60
            build/orvane-render --dir assets --bench
            build/orvane-render --dir assets --orbit 1885 --raw - | ffmpeg -i -
            cd assets && ../build/orvane
            ```
            """), {"guide.md": """\
            # Guide
            ## First `steps`
            Back to [the README](../README.md) and [here](#guide).
            """})
        status, out, ran = check(self.root)
        self.assertEqual(status, 0, out)
        self.assertRegex(out[-1], r"^docs check: \d+ passed, 0 failed$")
        self.assertEqual(ran, ["--dir assets --tick 47124 --png out/frame.png",
                               "--dir assets --orbit 12 --png out/sheet/%02d.png",
                               "--dir assets --bench --frames 60"])

    def test_each_untruth_is_reported_with_page_and_line(self):
        make_repository(self.root, SETUP + textwrap.dedent("""\
            [gone](docs/gone.md) and ![picture](docs/none.png)

            [no heading](docs/guide.md#nowhere) in `src/missing.cpp`

            ```sh
            build/orvane-render --tick 13
            ```
            """), {"guide.md": """\
            # Guide
            Names `tools/gone.sh`.

            ```sh
            build/orvane-render --tick=13
            ```
            """})
        status, out, _ = check(self.root)
        self.assertEqual(status, 1)
        cases = [
            ("README.md:7:", "link to docs/gone.md"),
            ("README.md:7:", "link to docs/none.png"),
            ("README.md:9:", "no heading gives #nowhere"),
            ("README.md:9:", "names src/missing.cpp"),
            ("README.md:12:", "`build/orvane-render --tick 13` failed: exit status 1 (no frame 13)"),
            ("docs/guide.md:2:", "names tools/gone.sh"),
            ("docs/guide.md:5:", "`build/orvane-render --tick=13` failed: exit status 1"),
        ]
        for where, what in cases:
            self.assertTrue(any(line.startswith(where) and what in line for line in out),
                            f"{where} {what} not in {out}")
        self.assertEqual(out[-1].split(", ")[1], f"{len(cases)} failed")

    def test_setup_commands_must_open_the_readme(self):
        cases = {
            "missing": "# fixture\n\nNo commands.\n",
            "after other text": "# fixture\n\nIntro.\n\n" + SETUP.split("\n", 2)[2],
            "changed": SETUP.replace("run-tests.sh", "run-tests.sh --quick"),
        }
        for name, readme in cases.items():
            with self.subTest(name):
                make_repository(self.root, readme)
                status, out, _ = check(self.root)
                self.assertEqual(status, 1, out)
                self.assertTrue(any("set-up commands" in line for line in out), out)


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=0).result
    failed = len(result.failures) + len(result.errors)
    print(f"docs check tests: {result.testsRun - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)
