#!/usr/bin/env python3
"""Turns the runs of one sitting (bench/sitting.sh) into the table the performance page shows:
Markdown, and JSON beside it. Each row is the median of its rounds; its ratio is taken against
its base row's median (row / base), both from this sitting only."""
import argparse
import datetime
import json
import re
import statistics

BEGIN = "<!-- bench/sitting.sh writes the table below: do not edit it by hand -->"
END = "<!-- end of bench/sitting.sh's table -->"


def read_runs(path):
    """{key: {"fps": [...], "worst": [...], "threads": T, "walk": W}} in the order the runs were
    made; threads and walk are those the tool reported (None where it reports none)."""
    runs = {}
    with open(path) as f:
        for line in f:
            key, fps, worst, threads, walk = line.split()
            run = runs.setdefault(key, {"fps": [], "worst": [], "threads": None, "walk": None})
            if fps != "-":
                run["fps"].append(float(fps))
            if worst != "-":
                run["worst"].append(float(worst))
            if threads != "-":
                run["threads"] = int(threads)
            if walk != "-":
                run["walk"] = walk
    return runs


def read_lines(path):
    with open(path) as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def median(values):
    return statistics.median(values) if values else None


def build_rows(configurations, runs):
    rows, medians = [], {}
    for entry in configurations:
        key, label, base, command = entry.split("|", 3)
        run = runs.get(key, {"fps": [], "worst": [], "threads": None, "walk": None})
        fps, worst = run["fps"], run["worst"]
        medians[key] = median(fps)
        ratio = None
        if base and medians.get(base) and medians[key] is not None:
            ratio = round(medians[key] / medians[base], 2)
        rows.append({"key": key, "label": label, "command": command.split(" ", 1)[1],
                     "threads": run["threads"], "walk": run["walk"],
                     "fps": fps, "fps_median": medians[key], "worst_frame_ms": worst,
                     "worst_frame_ms_median": median(worst), "against": base or None,
                     "ratio": ratio})
    return rows


def number(value, digits=0):
    return "–" if value is None else f"{value:.{digits}f}"


def markdown(sitting):
    labels = {row["key"]: row["label"] for row in sitting["rows"]}
    lines = [
        f"Sitting of {sitting['date']} on {sitting['machine']['cpu']}, "
        f"{sitting['machine']['cores']} cores (load average {sitting['machine']['load']}), "
        f"commit `{sitting['commit']}`; rounds in turn: {sitting['rounds']}; fps and worst "
        f"frame are the medians of the rounds; `frames_hash={sitting['frames_hash']}` for "
        "every run that hashes its frames. Ratio: this row's median fps over the median of "
        "the row named. The commands are in the JSON beside this page.",
        "",
        "| configuration | threads, walk | fps | worst frame | rounds (fps) | ratio | against |",
        "|---|---|---|---|---|---|---|",
    ]
    for row in sitting["rows"]:
        rounds = ", ".join(number(v) for v in row["fps"]) or "–"
        worst = row["worst_frame_ms_median"]
        how = ", ".join(str(v) for v in (row["threads"], row["walk"]) if v is not None)
        lines.append(f"| {row['label']} | {how or '–'} | {number(row['fps_median'])} | "
                     f"{'–' if worst is None else number(worst, 2) + ' ms'} | {rounds} | "
                     f"{number(row['ratio'], 2) if row['against'] else '1'} | "
                     f"{labels.get(row['against'], '–')} |")
    if sitting["left_out"]:
        lines.append("")
        lines.append("Left out of this sitting: " +
                     "; ".join(f"{what} ({why})" for what, why in sitting["left_out"]) + ".")
    return "\n".join(lines) + "\n"


def replace_between_markers(page, table):
    with open(page) as f:
        text = f.read()
    pattern = re.compile(re.escape(BEGIN) + ".*?" + re.escape(END), re.S)
    if not pattern.search(text):
        raise SystemExit(f"sitting_table.py: {page} has no sitting markers")
    text = pattern.sub(lambda _: BEGIN + "\n\n" + table + "\n" + END, text)
    with open(page, "w") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("results", "configurations", "skipped", "frames-hash", "commit", "cpu",
                 "load", "markdown", "json"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--rounds", type=int, required=True)
    parser.add_argument("--cores", type=int, required=True)
    parser.add_argument("--page")
    args = parser.parse_args()
    sitting = {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "machine": {"cpu": args.cpu, "cores": args.cores, "load": args.load},
        "commit": args.commit,
        "rounds": args.rounds,
        "frames_hash": args.frames_hash,
        "rows": build_rows(read_lines(args.configurations), read_runs(args.results)),
        "left_out": [line.split("|", 1) for line in read_lines(args.skipped)],
    }
    table = markdown(sitting)
    with open(args.markdown, "w") as f:
        f.write(table)
    with open(args.json, "w") as f:
        json.dump(sitting, f, indent=2)
        f.write("\n")
    if args.page:
        replace_between_markers(args.page, table)


if __name__ == "__main__":
    main()
