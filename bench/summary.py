#!/usr/bin/env python3
"""Sums up a run of scripts/bench.sh: each figure, the median of its repetitions, against its goal.

Figures are the benchmarks' real times (the JSON files the benchmark programs wrote) and the
program's "figure:" lines (NAME: VALUE UNIT ...). Goals come from a table of tab-separated
rows: a regular expression that picks figures by name, the goal, and why it is the goal. A goal
is "<= VALUE" or "<= FACTOR x s/OLD/NEW/": at most that value, or at most that many times the
figure whose name is this one's with OLD replaced by NEW; "-" marks a figure measured only to
compare another with. The first row that matches a figure
is its goal; a figure no row matches has none.

Usage: summary.py <goals.tsv> <results directory>
"""

import json
import re
import statistics
import sys
from pathlib import Path


def read_goals(path):
    goals = []
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        pattern, goal, why = (line.split("\t") + ["", ""])[:3]
        goals.append((re.compile(pattern), goal.strip(), why.strip()))
    return goals


def read_figures(directory):
    """Name -> (values, unit), in the order met."""
    figures = {}
    for path in sorted(Path(directory).glob("*.json")):
        try:
            report = json.loads(path.read_text(encoding="utf-8"))
        except ValueError:
            continue
        for run in report.get("benchmarks", []):
            if run.get("error_occurred") or run.get("run_type") == "aggregate":
                continue
            name = run["name"]
            figures.setdefault(name, ([], run.get("time_unit", "ns")))[0].append(
                float(run["real_time"]))
    line_pattern = re.compile(r"^figure: (.*): (-?[0-9][0-9.]*) ?(.*)$")
    for path in sorted(Path(directory).glob("*.log")):
        for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
            found = line_pattern.match(line)
            if found:
                name, value, unit = found.groups()
                figures.setdefault(name, ([], unit))[0].append(float(value))
    return figures


def describe(values, unit):
    median = statistics.median(values)
    text = f"{median:.4g} {unit}"
    if len(values) > 1:
        text += " (" + ", ".join(f"{v:.4g}" for v in values) + ")"
    return median, text


def judge(name, median, goal, figures):
    """(verdict, goal as said) for one figure."""
    if goal == "-":
        return "for comparison", "none of its own"
    absolute = re.fullmatch(r"<=\s*(-?[0-9.]+)", goal)
    if absolute:
        limit = float(absolute.group(1))
        return ("met" if median <= limit else "MISSED"), f"at most {limit:g}"
    relative = re.fullmatch(r"<=\s*([0-9.]+)\s*x\s*s/(.*?)/(.*?)/", goal)
    if relative:
        factor, old, new = float(relative.group(1)), relative.group(2), relative.group(3)
        other = name.replace(old, new, 1)
        if other not in figures:
            return "no peer", f"{other}: not measured"
        other_median = statistics.median(figures[other][0])
        limit = factor * other_median
        times = "" if factor == 1 else f"{factor:g} x "
        verdict = "met" if median <= limit else "MISSED"
        ratio = f"{median / other_median:.2f}x" if other_median else "-"
        return verdict, f"at most {times}{other} ({other_median:.4g}); ratio {ratio}"
    return "?", f"goal not understood: {goal}"


def main():
    goals = read_goals(sys.argv[1])
    figures = read_figures(sys.argv[2])
    missed = 0
    for name, (values, unit) in figures.items():
        median, said = describe(values, unit)
        row = next(((goal, why) for pattern, goal, why in goals if pattern.search(name)), None)
        if row is None:
            print(f"{name}: {said}; no goal")
            continue
        verdict, against = judge(name, median, row[0], figures)
        missed += verdict == "MISSED"
        print(f"{name}: {said}; goal {against}: {verdict}" + (f" ({row[1]})" if row[1] else ""))
    print(f"{len(figures)} figures, {missed} short of their goals")


if __name__ == "__main__":
    main()
