#!/usr/bin/env python3
"""Checks a packed Quorvane zip against the import tables of what it holds.

    check_package.py ZIP SEARCH_DIR...

Every DLL that an executable or DLL in the zip imports must either lie beside
Quorvane.exe in the zip, or be a system DLL (one found in none of the
SEARCH_DIRS, the folders the shipped DLLs come from); every DLL beside
Quorvane.exe must be imported by something in the zip. The files an operator
needs must be there. Prints the contents and exits non-zero on any mismatch.
"""
import os
import subprocess
import sys
import tempfile
import zipfile

REQUIRED = [
    "Quorvane.exe",
    "platforms/qwindows.dll",
    "styles/qwindowsvistastyle.dll",
    "imageformats/qico.dll",
    "utils/config.json",
    "steamcmd/",
    "steamcmd/放置steamcmd.txt",
    "使用说明.md",
]


def imports(path):
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True,
                         capture_output=True, text=True).stdout
    return [line.split("DLL Name:", 1)[1].strip() for line in out.splitlines() if "DLL Name:" in line]


def main(zip_path, search_dirs):
    problems = []
    provided = {}
    for d in search_dirs:
        for name in os.listdir(d):
            if name.lower().endswith(".dll"):
                provided.setdefault(name.lower(), os.path.join(d, name))
    with zipfile.ZipFile(zip_path) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        for need in REQUIRED:
            if need not in names:
                problems.append(f"missing {need}")
        for i in infos:
            if not i.filename.isascii() and not i.flag_bits & 0x800:
                problems.append(f"{i.filename}: name not marked UTF-8")
        beside = {n.lower(): n for n in names if "/" not in n and n.lower().endswith(".dll")}
        used = set()
        with tempfile.TemporaryDirectory() as tmp:
            for n in names:
                if not n.lower().endswith((".dll", ".exe")):
                    continue
                path = z.extract(n, tmp)
                for dll in imports(path):
                    key = dll.lower()
                    used.add(key)
                    if key in beside:
                        continue
                    if key in provided:
                        problems.append(f"{n} imports {dll}, which is not in the zip")
        for key, n in sorted(beside.items()):
            if key not in used:
                problems.append(f"{n} is shipped but nothing imports it")
        config = z.read("utils/config.json") if "utils/config.json" in names else b""
        if config and (b"\r\n" not in config or b"\n" in config.replace(b"\r\n", b"")):
            problems.append("utils/config.json does not use CR LF throughout")
        total = 0
        for i in infos:
            total += i.file_size
            print(f"{i.file_size:>10}  {i.filename}")
        print(f"{total:>10}  unpacked, {os.path.getsize(zip_path)} packed, {len(infos)} entries")
    for p in problems:
        print(f"{zip_path}: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
