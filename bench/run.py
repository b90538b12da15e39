#!/usr/bin/env python3
"""Runs every benchmark and prints one table.

Each figure is measured beside its reference in the same run and reported as a
ratio, since the machines are noisy. Usage: run.py BUILD_DIR DATA_DIR
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROUNDS = 7
TREE_FILES = 100_000


def make_tree(steamcmd, count):
    """A steamcmd folder of `count` sparse files of large apparent size."""
    marker = os.path.join(steamcmd, ".complete")
    if os.path.exists(marker):
        return
    shutil.rmtree(steamcmd, ignore_errors=True)
    per_folder = 1000
    for i in range(count):
        folder = os.path.join(steamcmd, "steamapps", f"d{i // per_folder:03d}")
        if i % per_folder == 0:
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{i:06d}.bin"), "wb") as f:
            f.truncate(1 + (i % 97) * 1_048_576)
    open(marker, "w").close()


def make_app_dir(data):
    app = os.path.join(data, "app")
    os.makedirs(app, exist_ok=True)
    shutil.copytree(os.path.join(ROOT, "examples"), app, dirs_exist_ok=True)
    make_tree(os.path.join(app, "steamcmd"), TREE_FILES)
    return app


def probe(command):
    env = dict(os.environ)
    start = time.monotonic_ns()
    out = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120).stdout
    figures = dict(line.split() for line in out.splitlines() if line.count(" ") == 1)
    return (int(figures["first_paint_ns"]) - start) / 1e6, int(figures["peak_rss_kb"])


def startup_and_memory(build, app):
    tool, bare = [], []
    for _ in range(ROUNDS):
        tool.append(probe([os.path.join(build, "bench", "tool_window_probe"), app]))
        bare.append(probe([os.path.join(build, "bench", "bare_window_probe")]))
    tool_ms = statistics.median(t for t, _ in tool)
    bare_ms = statistics.median(t for t, _ in bare)
    tool_kb = max(m for _, m in tool)
    bare_kb = max(m for _, m in bare)
    return [
        ("Start-up to first paint", f"{tool_ms:.0f} ms", f"bare window {bare_ms:.0f} ms", tool_ms / bare_ms, 1.5),
        ("Peak resident memory", f"{tool_kb / 1024:.1f} MiB", f"bare window {bare_kb / 1024:.1f} MiB",
         tool_kb / bare_kb, 1.5),
    ]


def main():
    build, data = sys.argv[1], sys.argv[2]
    os.makedirs(data, exist_ok=True)
    app = make_app_dir(data)
    rows = startup_and_memory(build, app)

    print(f"\nBenchmarks on {os.cpu_count()} cores (median of {ROUNDS} rounds where timed)\n")
    print("| benchmark | Quorvane | reference | ratio | target |")
    print("|---|---|---|---|---|")
    missed = 0
    for name, ours, reference, ratio, target in rows:
        ok = ratio <= target
        missed += not ok
        print(f"| {name} | {ours} | {reference} | {ratio:.2f} | ≤ {target} {'met' if ok else 'MISSED'} |")
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
