#!/usr/bin/env python3
"""Packs a folder into a zip the way Windows' Explorer unpacks it well.

    zip_folder.py FOLDER ZIP TIMESTAMP

Entries are the folder's contents (not the folder itself), folders as their
own entries, sorted, deflated; names in UTF-8 with the zip's UTF-8 flag set so
Chinese names survive on any Windows; every entry carries TIMESTAMP (seconds
since 1970, written as UTC whatever the machine's time zone), so the same
files give the same zip.
"""
import os
import sys
import time
import zipfile


def main(folder, out, stamp):
    when = time.gmtime(int(stamp))[:6]
    entries = []
    for here, dirs, files in os.walk(folder):
        dirs.sort()
        rel = os.path.relpath(here, folder)
        if rel != ".":
            entries.append((rel.replace(os.sep, "/") + "/", None))
        for name in sorted(files):
            path = os.path.join(here, name)
            entries.append((os.path.relpath(path, folder).replace(os.sep, "/"), path))
    tmp = out + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time=when)
            # Made on Unix: Unix modes in the high half, the MS-DOS attributes
            # that Windows reads in the low half. (Entries marked as made on
            # MS-DOS get their names read in a DOS code page by Info-ZIP's
            # unzip, UTF-8 flag or not.)
            info.create_system = 3
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10  # directory
                z.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                mode = 0o100755 if name.lower().endswith((".exe", ".dll")) else 0o100644
                info.external_attr = (mode << 16) | 0x20  # archive
                with open(path, "rb") as f:
                    z.writestr(info, f.read())
    os.replace(tmp, out)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
