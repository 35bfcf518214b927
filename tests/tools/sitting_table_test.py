#!/usr/bin/python3
"""bench/sitting_table.py on the runs of a made-up sitting: medians of the rounds, ratios
against the base row's median, rows that gave no figure, the notes of what was left out, and
the table written between the performance page's markers with the rest of the page kept."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench",
                     "sitting_table.py")
BEGIN = "<!-- bench/sitting.sh writes the table below: do not edit it by hand -->"
END = "<!-- end of bench/sitting.sh's table -->"

CONFIGURATIONS = """\
native|native, default||bench build/orvane-render
native_1t|native, 1 thread|native|bench build/orvane-render --threads 1
window|window|native|window build/orvane
"""
# Three rounds in turn; the window gave no reading in one of them.
RUNS = """\
native 2000.0 1.5 2 wide16
native_1t 1500.0 1.1 1 wide16
window 1800 - - -
native 3000.0 2.5 2 wide16
native_1t 1000.0 0.9 1 wide16
window - - - -
native 1000.0 0.5 2 wide16
native_1t 1200.0 1.0 1 wide16
window 1600 - - -
"""


class SittingTable(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.dir = self.scratch.name
        for name, text in (("configurations", CONFIGURATIONS), ("runs", RUNS),
                           ("skipped", "page|needs build-web/site\n")):
            with open(self.path(name), "w") as f:
                f.write(text)

    def tearDown(self):
        self.scratch.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def make_table(self, page=None):
        command = [sys.executable, TABLE, "--results", self.path("runs"),
                   "--configurations", self.path("configurations"),
                   "--skipped", self.path("skipped"), "--rounds", "3",
                   "--frames-hash", "06ae270e068df50c", "--commit", "abc1234", "--cpu", "Test CPU",
                   "--cores", "2", "--load", "1.0 to 1.5", "--markdown", self.path("table.md"),
                   "--json", self.path("table.json")]
        if page:
            command += ["--page", page]
        return subprocess.run(command, capture_output=True, text=True)

    def test_medians_and_ratios_of_the_rounds(self):
        self.assertEqual(self.make_table().returncode, 0)
        with open(self.path("table.json")) as f:
            rows = {row["key"]: row for row in json.load(f)["rows"]}
        cases = [  # key, median fps, ratio, median worst frame, threads, walk
            ("native", 2000.0, None, 1.5, 2, "wide16"),
            ("native_1t", 1200.0, 0.6, 1.0, 1, "wide16"),
            ("window", 1700.0, 0.85, None, None, None),
        ]
        for key, fps, ratio, worst, threads, walk in cases:
            with self.subTest(key):
                row = rows[key]
                self.assertEqual((row["fps_median"], row["ratio"], row["worst_frame_ms_median"],
                                  row["threads"], row["walk"]),
                                 (fps, ratio, worst, threads, walk))
        self.assertEqual(rows["window"]["fps"], [1800.0, 1600.0])
        with open(self.path("table.md")) as f:
            table = f.read()
        self.assertIn("| native, 1 thread | 1, wide16 | 1200 | 1.00 ms | 1500, 1000, 1200 | 0.60 "
                      "| native, default |", table)
        self.assertIn("Left out of this sitting: page (needs build-web/site).", table)
        self.assertIn("Test CPU, 2 cores (load average 1.0 to 1.5), commit `abc1234`", table)

    def test_the_page_keeps_everything_but_the_table(self):
        page = self.path("performance.md")
        with open(page, "w") as f:
            f.write(f"# Performance\n\nBefore.\n\n{BEGIN}\n\nold table\n\n{END}\n\nAfter.\n")
        for _ in range(2):  # a second sitting replaces the first one's table
            self.assertEqual(self.make_table(page).returncode, 0)
        with open(page) as f:
            text = f.read()
        with open(self.path("table.md")) as f:
            table = f.read()
        self.assertEqual(text, f"# Performance\n\nBefore.\n\n{BEGIN}\n\n{table}\n{END}\n\nAfter.\n")

    def test_a_page_without_markers_is_refused_and_left_alone(self):
        page = self.path("performance.md")
        with open(page, "w") as f:
            f.write("# Performance\n")
        run = self.make_table(page)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("has no sitting markers", run.stderr)
        with open(page) as f:
            self.assertEqual(f.read(), "# Performance\n")


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=0).result
    failed = len(result.failures) + len(result.errors)
    print(f"sitting table tests: {result.testsRun - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)
