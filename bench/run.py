#!/usr/bin/env python3
"""Runs every benchmark and prints one table.

Each figure is measured beside its reference in the same run and reported as a
ratio, since the machines are noisy.
Usage: run.py [--only PART,...] BUILD_DIR DATA_DIR [WINDOWS_BUILD_DIR WINDOWS_DEPS_DIR]
where the parts are startup, responsiveness, folder_walk, ini_save, exit_notice, stop_overhead, backup,
steamcmd_download, server_log, settings_tabs and wine.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROUNDS = 7
TREE_FILES = 100_000
TEN_SERVERS = 10
# What the nine servers beside the first may add to the tool's peak memory.
TEN_SERVERS_MEMORY_LIMIT_MIB = 10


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


def make_ten_servers_app_dir(data, app):
    """The same application folder with nine more servers, laid out as the server list adds them.

    Its steamcmd folder is the one-server folder's, through a link: the two differ only in their servers.
    """
    ten = os.path.join(data, "app-ten-servers")
    os.makedirs(os.path.join(ten, "utils"), exist_ok=True)
    shutil.copytree(os.path.join(ROOT, "examples"), ten, dirs_exist_ok=True)
    steamcmd = os.path.join(ten, "steamcmd")
    if os.path.islink(steamcmd):
        os.remove(steamcmd)
    shutil.rmtree(steamcmd, ignore_errors=True)
    os.symlink(os.path.relpath(os.path.join(app, "steamcmd"), ten), steamcmd)
    with open(os.path.join(ROOT, "examples", "utils", "config.json"), encoding="utf-8") as f:
        config = json.load(f)
    servers = [{"folder": ".", "name": "服务器 1"}]
    for n in range(2, TEN_SERVERS + 1):
        folder = f"servers/{n}"
        utils = os.path.join(ten, "servers", str(n), "utils")
        os.makedirs(utils, exist_ok=True)
        own = dict(config, port=str(7777 + 2 * (n - 1)), query_port=str(8888 + n - 1), rcon_port=str(27020 + n - 2))
        with open(os.path.join(utils, "config.json"), "w", encoding="utf-8") as f:
            json.dump(own, f, ensure_ascii=False, indent=4)
        with open(os.path.join(utils, "server_name.txt"), "w", encoding="utf-8") as f:
            f.write(f"服务器 {n}\n")
        servers.append({"folder": folder, "name": f"服务器 {n}"})
    with open(os.path.join(ten, "utils", "servers.json"), "w", encoding="utf-8") as f:
        json.dump({"servers": servers, "removed": []}, f, ensure_ascii=False, indent=4)
    return ten


def probe(command):
    env = dict(os.environ)
    start = time.monotonic_ns()
    out = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120).stdout
    figures = dict(line.split() for line in out.splitlines() if line.count(" ") == 1)
    return (int(figures["first_paint_ns"]) - start) / 1e6, int(figures["peak_rss_kb"])


def startup_and_memory(build, app, ten_app):
    tool_probe = os.path.join(build, "bench", "tool_window_probe")
    tool, bare, ten, one_settled = [], [], [], []
    for _ in range(ROUNDS):
        tool.append(probe([tool_probe, app]))
        bare.append(probe([os.path.join(build, "bench", "bare_window_probe")]))
        # Settled: the memory once every server's view is built, after the first paint.
        ten.append(probe([tool_probe, ten_app, "--settled"]))
        one_settled.append(probe([tool_probe, app, "--settled"]))
    tool_ms = statistics.median(t for t, _ in tool)
    bare_ms = statistics.median(t for t, _ in bare)
    ten_ms = statistics.median(t for t, _ in ten)
    tool_kb = max(m for _, m in tool)
    bare_kb = max(m for _, m in bare)
    ten_kb = max(m for _, m in ten)
    one_kb = max(m for _, m in one_settled)
    limit_kb = one_kb + TEN_SERVERS_MEMORY_LIMIT_MIB * 1024
    return [
        ("Start-up to first paint", f"{tool_ms:.0f} ms", f"bare window {bare_ms:.0f} ms", tool_ms / bare_ms, 1.2),
        ("Peak resident memory", f"{tool_kb / 1024:.1f} MiB", f"bare window {bare_kb / 1024:.1f} MiB",
         tool_kb / bare_kb, 1.3),
        ("Start-up to first paint, ten servers", f"{ten_ms:.0f} ms", f"bare window {bare_ms:.0f} ms",
         ten_ms / bare_ms, 1.3),
        ("Peak resident memory, ten servers, all views built", f"{ten_kb / 1024:.1f} MiB "
         f"({(ten_kb - one_kb) / 1024:+.1f} MiB)",
         f"one server {one_kb / 1024:.1f} MiB + {TEN_SERVERS_MEMORY_LIMIT_MIB} MiB", ten_kb / limit_kb, 1.0),
    ]


def median_seconds(command, rounds=5):
    """Median wall time of a command, after one warm-up run."""
    subprocess.run(command, capture_output=True, check=True)
    times = []
    for _ in range(rounds):
        start = time.monotonic()
        subprocess.run(command, capture_output=True, check=True)
        times.append(time.monotonic() - start)
    return statistics.median(times)


def folder_walk(build, app):
    tree = os.path.join(app, "steamcmd")
    out = subprocess.run([os.path.join(build, "bench", "folder_walk_bench"), tree], capture_output=True,
                         text=True, check=True).stdout
    figures = dict(line.split() for line in out.splitlines())
    walk_s = int(figures["walk_ns"]) / 1e9
    du_s = median_seconds(["du", "-sb", tree])
    # du -sb also counts the folders' own sizes; the tool counts file lengths only.
    files = sum(int(size) for size in subprocess.run(["find", tree, "-type", "f", "-printf", "%s\\n"],
                                                     capture_output=True, text=True, check=True).stdout.split())
    same = "same bytes" if files == int(figures["bytes"]) else f"BYTES DIFFER ({figures['bytes']} vs {files})"
    return [("Folder walk, 100 000 files", f"{walk_s * 1000:.0f} ms, {same}", f"du -sb {du_s * 1000:.0f} ms",
             walk_s / du_s, 1.2)]


def ini_save(build):
    out = subprocess.run([os.path.join(build, "bench", "ini_save_bench")], capture_output=True, text=True,
                         check=True).stdout
    figures = dict(line.split() for line in out.splitlines())
    save, copy = int(figures["save_ns"]) / 1e6, int(figures["copy_ns"]) / 1e6
    rows = [("INI save, 20 000 lines", f"{save:.2f} ms", f"plain copy {copy:.2f} ms", save / copy, 3.0)]
    if "atomic_copy_ns" in figures:
        synced = int(figures["atomic_copy_ns"]) / 1e6
        rows.append(("INI save, 20 000 lines", f"{save:.2f} ms", f"atomic synced copy {synced:.2f} ms",
                     save / synced, 2.5))
    return rows


def backup_and_restore(build, data):
    out = subprocess.run([os.path.join(build, "bench", "backup_bench"), data], capture_output=True, text=True,
                         check=True, timeout=3600).stdout
    figures = {name: int(value) for name, value in (line.split() for line in out.splitlines())}
    mib = lambda name: figures[name] / 1048576
    s = lambda name: figures[name] / 1e9
    size = f"{figures['tree_bytes'] / 1e9:.2f} GB of saves"
    ours_zip = f"{s('backup_ns'):.1f} s, {mib('ours_zip_bytes'):.0f} MiB"
    ours_restore = f"{s('restore_ns'):.1f} s"
    return [
        (f"Backup, {size}", ours_zip, f"zip -r -1 {s('zip_ns'):.1f} s, {mib('reference_zip_bytes'):.0f} MiB",
         s("backup_ns") / s("zip_ns"), 1.2),
        (f"Backup, {size}", ours_zip, f"zip -r -1, then sync of the zip {s('zip_sync_ns'):.1f} s",
         s("backup_ns") / s("zip_sync_ns"), 1.2),
        (f"Restore, {size}", ours_restore, f"unzip {s('unzip_ns'):.1f} s", s("restore_ns") / s("unzip_ns"), 1.2),
        (f"Restore, {size}", ours_restore, f"unzip, then sync -f {s('unzip_sync_ns'):.1f} s",
         s("restore_ns") / s("unzip_sync_ns"), 1.2),
        ("Longest UI gap: backup", f"{figures['backup_gap_ms']} ms", "limit 50 ms",
         figures["backup_gap_ms"] / 50.0, 1.0),
        ("Longest UI gap: restore", f"{figures['restore_gap_ms']} ms", "limit 50 ms",
         figures["restore_gap_ms"] / 50.0, 1.0),
    ]


def steamcmd_download(build, data):
    out = subprocess.run([os.path.join(build, "bench", "steamcmd_download_bench"), data], capture_output=True,
                         text=True, check=True, timeout=600).stdout
    figures = {name: int(value) for name, value in (line.split() for line in out.splitlines())}
    size = f"{figures['zip_bytes'] / 1e6:.1f} MB zip"
    ours_ms = figures["ours_ns"] / 1e6
    if figures.get("reference_missing"):
        print(f"steamcmd download: curl or unzip is missing, no reference row (ours {ours_ms:.0f} ms)")
        return []
    reference_ms = figures["reference_ns"] / 1e6
    synced_ms = figures["reference_sync_ns"] / 1e6
    return [
        (f"steamcmd download and unpack, {size}", f"{ours_ms:.0f} ms", f"curl + unzip {reference_ms:.0f} ms",
         ours_ms / reference_ms, 1.2),
        (f"steamcmd download and unpack, {size}", f"{ours_ms:.0f} ms",
         f"curl + unzip, then sync of the file {synced_ms:.0f} ms", ours_ms / synced_ms, 1.2),
    ]


def server_log(build, data):
    out = subprocess.run([os.path.join(build, "bench", "server_log_bench"), data], capture_output=True, text=True,
                         check=True, timeout=600).stdout
    figures = {name: int(value) for name, value in (line.split() for line in out.splitlines() if line.count(" ") == 1)}
    idle = figures["idle_window_gap_ms"]
    gap = figures["growing_log_gap_ms"]
    growing_note = "" if figures["growing_log_done"] else " (did not finish)"
    shown_ms = figures["big_log_built_to_shown_ns"] / 1e6
    tail_ms = figures["tail_ns"] / 1e6
    open_note = "" if figures["big_log_done"] else ", did not finish"
    return [
        ("Longest UI gap: server log growing 1000 lines per s for 10 s, tab shown",
         f"{gap} ms{growing_note} ({figures['growing_log_rows']} rows kept)", f"idle window {idle} ms", gap / 50.0,
         1.0),
        (f"Server log of {figures['big_log_bytes'] / 1e6:.0f} MB, view built to last line shown",
         f"{shown_ms:.0f} ms (first read {figures['big_log_first_read_ms']} ms after start; longest UI gap "
         f"{figures['big_log_gap_ms']} ms{open_note})", f"tail -n 10000 {tail_ms:.0f} ms; limit 1 s",
         shown_ms / 1000.0, 1.0),
    ]


def settings_tabs(build, data):
    out = subprocess.run([os.path.join(build, "bench", "settings_tabs_bench"), data], capture_output=True,
                         text=True, check=True, timeout=600).stdout
    figures = {}
    for line in out.splitlines():
        if line.count(" ") == 1:
            name, value = line.split()
            figures[name] = int(value)
    rows = figures["larger_page_rows"]
    pending_ms = figures["first_show_pending_ns"] / 1e6
    built_ms = figures["first_show_built_ns"] / 1e6
    gap = figures["building_gap_ms"]
    key_max = figures["keystroke_max_ns"] / 1e6
    key_median = figures["keystroke_median_ns"] / 1e6
    return [
        (f"First showing of the larger settings tab ({rows} rows), right after the first paint",
         f"{pending_ms:.0f} ms (rows still being built)", "limit 150 ms", pending_ms / 150.0, 1.0),
        (f"First showing of the larger settings tab ({rows} rows), its rows built", f"{built_ms:.0f} ms",
         "limit 150 ms", built_ms / 150.0, 1.0),
        ("Longest UI gap: settings rows built in pieces after the first paint", f"{gap} ms", "limit 50 ms",
         gap / 50.0, 1.0),
        (f"Keystroke in 搜索设置, slowest of {figures['keystrokes']}", f"{key_max:.0f} ms (median {key_median:.0f} ms)",
         "limit 30 ms", key_max / 30.0, 1.0),
    ]


def wine_startup(windows_build, deps, app):
    """Start-up of the Windows build under Wine beside a bare Qt window built the same way.

    Each probe reports how long after its process was created it first painted: the runner's clock and
    Wine's are not the same clock.
    """
    windows_build = os.path.abspath(windows_build)
    run = os.path.join(windows_build, "wine-run")
    shutil.rmtree(run, ignore_errors=True)
    os.makedirs(os.path.join(run, "platforms"))
    for probe_exe in ("bare_window_probe.exe", "tool_window_probe.exe"):
        shutil.copy(os.path.join(windows_build, "bench", probe_exe), run)
    for dll in os.listdir(os.path.join(deps, "bin")):
        if dll.endswith(".dll"):
            shutil.copy(os.path.join(deps, "bin", dll), run)
    for dll in ("libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"):
        path = subprocess.run(["x86_64-w64-mingw32-g++-posix", f"-print-file-name={dll}"], capture_output=True,
                              text=True, check=True).stdout.strip()
        shutil.copy(path, run)
    shutil.copy(os.path.join(deps, "plugins", "platforms", "qwindows.dll"), os.path.join(run, "platforms"))
    env = dict(os.environ, WINEPREFIX=os.path.join(windows_build, "wineprefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run(["wineboot", "--init"], env=env, capture_output=True, timeout=300)
    wine_app = "Z:" + app.replace("/", "\\")

    def since_created(command):
        out = subprocess.run(["wine"] + command, capture_output=True, text=True, env=env, cwd=run,
                             timeout=120).stdout
        figures = dict(line.split() for line in out.splitlines() if line.count(" ") == 1)
        return int(figures["since_created_ms"])

    tool, bare = [], []
    for _ in range(ROUNDS):
        tool.append(since_created([os.path.join(run, "tool_window_probe.exe"), wine_app]))
        bare.append(since_created([os.path.join(run, "bare_window_probe.exe")]))
    subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
    tool_ms, bare_ms = statistics.median(tool), statistics.median(bare)
    return [("Start-up to first paint (Windows build under Wine)", f"{tool_ms:.0f} ms",
             f"bare window under Wine {bare_ms:.0f} ms", tool_ms / bare_ms, 1.5)]


def fake(build, name):
    """One of the tests' fake outside programs, built with the benchmarks."""
    return os.path.join(build, "tests", "support", name)


def exit_notice(build):
    out = subprocess.run([os.path.join(build, "bench", "exit_notice_bench"),
                          fake(build, "fake_program")],
                         capture_output=True, text=True, check=True, timeout=120).stdout
    figures = dict(line.split() for line in out.splitlines())
    line_ms = int(figures["exit_line_ns"]) / 1e6
    exit_ms = int(figures["process_exit_ns"]) / 1e6
    # The fake lives 200 ms; a notice within 100 ms of its end is a ratio of at most 1.5.
    return [("Server exit to exit line", f"{line_ms:.1f} ms after start ({line_ms - exit_ms:+.1f} ms)",
             f"process end {exit_ms:.1f} ms after start", line_ms / exit_ms, 1.5)]


def stop_overhead(build):
    out = subprocess.run([os.path.join(build, "bench", "stop_overhead_bench"),
                          fake(build, "fake_server")],
                         capture_output=True, text=True, check=True, timeout=300).stdout
    figures = dict(line.split() for line in out.splitlines())
    tool_ms = int(figures["tool_stop_ns"]) / 1e6
    direct_ms = int(figures["direct_stop_ns"]) / 1e6
    # The fake saves for 500 ms and exits 200 ms after DoExit; at most 200 ms on top of that by hand.
    return [("Graceful stop, press to process end", f"{tool_ms:.0f} ms ({tool_ms - direct_ms:+.0f} ms)",
             f"same RCON exchange by hand {direct_ms:.0f} ms", tool_ms / direct_ms,
             round((direct_ms + 200) / direct_ms, 2))]


def responsiveness(build, app):
    out = subprocess.run([os.path.join(build, "bench", "responsiveness_bench"),
                          fake(build, "fake_program"), fake(build, "fake_server"), app],
                         capture_output=True, text=True, timeout=600).stdout
    gaps = {}
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0] == "gap_ms":
            gaps[parts[1]] = (int(parts[2]), " ".join(parts[3:]))
    idle = gaps.pop("idle_window", (0, ""))[0]
    rows = []
    for name, (gap, note) in gaps.items():
        rows.append((f"Longest UI gap: {name.replace('_', ' ')}", f"{gap} ms {note}".strip(),
                     f"idle window {idle} ms", gap / 50.0, 1.0))
    return rows


PARTS = ("startup", "responsiveness", "folder_walk", "ini_save", "exit_notice", "stop_overhead", "backup",
         "steamcmd_download", "server_log", "settings_tabs", "wine")


def main():
    args = sys.argv[1:]
    parts = set(PARTS)
    if args and args[0] == "--only":
        parts = set(args[1].split(","))
        unknown = parts - set(PARTS)
        if unknown:
            sys.exit(f"unknown parts: {', '.join(sorted(unknown))}")
        args = args[2:]
    build, data = args[0], args[1]
    windows_build = args[2] if len(args) > 3 else None
    windows_deps = args[3] if len(args) > 3 else None
    os.makedirs(data, exist_ok=True)
    app = make_app_dir(data)
    ten_app = make_ten_servers_app_dir(data, app)
    rows = []
    if "startup" in parts:
        rows += startup_and_memory(build, app, ten_app)
    if "responsiveness" in parts:
        rows += responsiveness(build, app)
    if "folder_walk" in parts:
        rows += folder_walk(build, app)
    if "ini_save" in parts:
        rows += ini_save(build)
    if "exit_notice" in parts:
        rows += exit_notice(build)
    if "stop_overhead" in parts:
        rows += stop_overhead(build)
    if "backup" in parts:
        rows += backup_and_restore(build, data)
    if "steamcmd_download" in parts:
        rows += steamcmd_download(build, data)
    if "server_log" in parts:
        rows += server_log(build, data)
    if "settings_tabs" in parts:
        rows += settings_tabs(build, data)
    if windows_build and "wine" in parts:
        rows += wine_startup(windows_build, windows_deps, app)

    print(f"\nBenchmarks on {os.cpu_count()} cores (median of {ROUNDS} rounds where timed)\n")
    print("Responsiveness rows give the longest gap as a share of the 50 ms limit.\n")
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
