#!/usr/bin/env python3
"""Turns the benchmarks' JSON, as bench/run.sh collects it, into its one table."""

import argparse
import json
import os
import statistics
import sys

SCALE = (1, 3, 6, 11)


def load(path, errors):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for entry in data["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        name = entry["run_name"].replace("/iterations:1", "").replace("/manual_time", "")
        if entry.get("error_occurred"):
            errors.append(f"{os.path.basename(path)}: {name}: {entry.get('error_message')}")
            continue
        factor = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]
        runs.setdefault(name, []).append(dict(entry, ms=entry["real_time"] * factor))
    return data["context"], runs


class Figure:
    def __init__(self, values):
        self.median = statistics.median(values)
        self.low = min(values)
        self.high = max(values)
        self.count = len(values)

    def text(self, unit, digits):
        f = f"{{:.{digits}f}}"
        return f"{f.format(self.median)} {unit} ({f.format(self.low)}–{f.format(self.high)})"


def figure(runs, name, key="ms"):
    entries = runs.get(name)
    if not entries:
        raise SystemExit(f"no results for {name}")
    return Figure([e[key] for e in entries])


def counter(runs, name, key):
    return int(runs[name][0][key])


def ratio(a, b):
    return a.median / b.median


def verdict(value, bound):
    above = (value - 1.0) * 100.0
    if above <= bound:
        return f"met (≤ {bound:g} %)"
    return f"**not met**: {above:+.0f} % (bound {bound:g} %)"


def mebibytes(size):
    return f"{size / 1048576:.2f} MiB"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--command", required=True)
    parser.add_argument("--repetitions", type=int, required=True)
    parser.add_argument("--sizes", type=int, nargs=4, required=True)
    arguments = parser.parse_args()

    errors = []
    context, startup = load(os.path.join(arguments.out, "startup.json"), errors)
    scale = {n: load(os.path.join(arguments.out, f"run-{n}.json"), errors)[1] for n in SCALE}
    presets = load(os.path.join(arguments.out, "presets.json"), errors)[1]

    if errors:
        print("Benchmarks failed:", *errors, sep="\n  ", file=sys.stderr)
        return 1

    lines = []
    add = lines.append
    load_average = "/".join(f"{x:.2f}" for x in context.get("load_avg", []))
    add(f"Made by `{arguments.command}` on {context['date']}: {context['num_cpus']} CPUs, "
        f"load average {load_average} at the start; each figure is the median of "
        f"{arguments.repetitions} runs, with min–max; ratios are medians over medians of this one run.")
    add("")

    add("**1. Receipt query**, one `isPackageInstalled` call against the same command "
        "(`/bin/sh -c \"pkgutil --pkgs=ID\"`) started with `posix_spawn` and its output read.")
    add("")
    add("| identifier | isPackageInstalled | floor (posix_spawn) | ratio |")
    add("| --- | --- | --- | --- |")
    for label, argument in (("registered", 1), ("missing", 0)):
        product = figure(startup, f"receipt/isPackageInstalled/registered:{argument}")
        floor = figure(startup, f"receipt/floor/registered:{argument}")
        add(f"| {label} | {product.text('ms', 2)} | {floor.text('ms', 2)} | {ratio(product, floor):.3f} |")
    add("")

    full = scale[11]
    run = figure(full, "run/uninstaller")
    floor = figure(full, "run/floor")
    script = figure(full, "run/uninstall.sh")
    tool = figure(full, "run/lumeno-uninstall")
    add(f"**2. Whole run** in uninstaller-sandbox, everything of both layouts installed "
        f"({counter(full, 'run/uninstaller', 'components')} components present, prompt allowed): "
        f"the press of the button to the Finished state.")
    add("")
    add("| program | wall time | ratio to floor |")
    add("| --- | --- | --- |")
    add(f"| uninstaller (UninstallRun behind the button, in process) | {run.text('ms', 1)} | {ratio(run, floor):.3f} |")
    add(f"| floor: the same {counter(full, 'run/floor', 'children')} child processes back to back | {floor.text('ms', 1)} | 1.000 |")
    add(f"| lumeno-uninstall, the whole process (as root: no prompt, the lists through /bin/sh; both presets kept) "
        f"| {tool.text('ms', 1)} | {ratio(tool, floor):.3f} |")
    add(f"| bench/uninstall.sh (plain shell script) | {script.text('ms', 1)} | {ratio(script, floor):.3f} |")
    add("")

    window = figure(startup, "startup/uninstaller")
    minimal = figure(startup, "startup/minimal_window")
    text = figure(startup, "startup/minimal_window_text")
    window_rss = figure(startup, "startup/uninstaller", "peak_rss_kib")
    minimal_rss = figure(startup, "startup/minimal_window", "peak_rss_kib")
    text_rss = figure(startup, "startup/minimal_window_text", "peak_rss_kib")
    for f in (window_rss, minimal_rss, text_rss):
        f.median, f.low, f.high = f.median / 1024, f.low / 1024, f.high / 1024
    add("**3. Start-up** under Xvfb, in uninstaller-sandbox: process start to the first frame "
        "of the window's background, and the peak resident memory up to a user's close.")
    add("")
    add("| program | first frame | ratio | peak RSS | ratio | binary (stripped) |")
    add("| --- | --- | --- | --- | --- | --- |")
    add(f"| Uninstaller | {window.text('ms', 1)} | {ratio(window, minimal):.2f} | {window_rss.text('MiB', 2)} | "
        f"{ratio(window_rss, minimal_rss):.3f} | {mebibytes(arguments.sizes[0])} ({mebibytes(arguments.sizes[1])}) |")
    add(f"| minimal JUCE window | {minimal.text('ms', 1)} | 1.00 | {minimal_rss.text('MiB', 2)} | 1.000 | "
        f"{mebibytes(arguments.sizes[2])} ({mebibytes(arguments.sizes[3])}) |")
    add(f"| minimal JUCE window + one line of monospaced text | {text.text('ms', 1)} | {ratio(text, minimal):.2f} | "
        f"{text_rss.text('MiB', 2)} | {ratio(text_rss, minimal_rss):.3f} | the same binary |")
    add("")

    add("**4. Scale**: the whole run as the number of present components grows.")
    add("")
    add("| present | child processes (lines in the privileged list) | uninstaller | floor | ratio | uninstall.sh | ratio |")
    add("| --- | --- | --- | --- | --- | --- | --- |")
    for n in SCALE:
        runs = scale[n]
        product, base, peer = (figure(runs, f"run/{p}") for p in ("uninstaller", "floor", "uninstall.sh"))
        add(f"| {counter(runs, 'run/uninstaller', 'components')} | {counter(runs, 'run/floor', 'children')} "
            f"({counter(runs, 'run/floor', 'privileged_lines')}) | "
            f"{product.text('ms', 1)} | {base.text('ms', 1)} | {ratio(product, base):.3f} | "
            f"{peer.text('ms', 1)} | {ratio(peer, base):.3f} |")
    add("")

    count = int(next(name for name in presets if name.startswith("presets/cp/")).rpartition(":")[2])
    copy, cp = figure(presets, f"presets/PresetCopy/presets:{count}"), figure(presets, f"presets/cp/presets:{count}")
    add(f"**5. Preset copy**: {count:,} old presets in banks of 10 copied into an empty new preset folder, beside "
        "`cp -R --preserve=mode,timestamps,xattr`; and presets whose names the new folder holds already, "
        "each a different preset, beside as many copied afresh.")
    add("")
    add("| presets | PresetCopy | beside | ratio |")
    add("| --- | --- | --- | --- |")
    add(f"| {count:,} copied | {copy.text('ms', 0)} | {cp.text('ms', 0)} (cp -R) | {ratio(copy, cp):.2f} |")
    taken_count = int(next(name for name in presets if name.startswith("presets/taken/")).rpartition(":")[2])
    taken, fresh = (figure(presets, f"presets/{row}/presets:{taken_count}") for row in ("taken", "PresetCopy"))
    add(f"| {taken_count:,} taken names | {taken.text('ms', 0)} | {fresh.text('ms', 0)} (copied afresh) | "
        f"{ratio(taken, fresh):.2f} |")
    add("")

    add("**Bounds** (cost above the floor):")
    add("")
    add(f"- whole run, uninstaller over floor: {verdict(ratio(run, floor), 5)}")
    for n in SCALE[:-1]:
        runs = scale[n]
        add(f"- run with {counter(runs, 'run/uninstaller', 'components')} present: "
            f"{verdict(ratio(figure(runs, 'run/uninstaller'), figure(runs, 'run/floor')), 5)}")
    add(f"- start-up over the minimal window: {verdict(ratio(window, minimal), 15)}; "
        f"over the minimal window with text: {verdict(ratio(window, text), 15)}")
    add(f"- peak memory over the minimal window: {verdict(ratio(window_rss, minimal_rss), 10)}; "
        f"over the minimal window with text: {verdict(ratio(window_rss, text_rss), 10)}")

    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
