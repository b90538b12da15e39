#!/usr/bin/env python3
"""Reads the resources of a Windows executable (PE32+) and checks them.

    pe_resources.py list EXE             one line per resource: type, name, language, size
    pe_resources.py manifest EXE         prints the application manifest
    pe_resources.py version EXE          prints the version strings
    pe_resources.py check EXE MANIFEST VERSION
        exits non-zero unless EXE holds exactly one manifest and it is MANIFEST
        (a file, compared byte for byte), an icon group named IDI_ICON1, and
        version information whose FileVersion and ProductVersion are VERSION
"""
import struct
import sys

RT_NAMES = {3: "ICON", 14: "GROUP_ICON", 16: "VERSION", 24: "MANIFEST"}


class Pe:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise SystemExit(f"{path}: not an executable")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise SystemExit(f"{path}: no PE header")
        sections, opt_size = struct.unpack_from("<H12xH", d, pe + 6)
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        dirs = opt + (112 if magic == 0x20B else 96)
        self.rsrc_rva, self.rsrc_size = struct.unpack_from("<II", d, dirs + 2 * 8)
        self.sections = []
        sec = opt + opt_size
        for i in range(sections):
            vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", d, sec + 40 * i + 8)
            self.sections.append((va, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise SystemExit(f"address {rva:#x} lies in no section")

    def resources(self):
        """(type, name, language, bytes) for every resource."""
        if not self.rsrc_rva:
            return []
        base = self.offset(self.rsrc_rva)
        d = self.data

        def name_of(entry_name):
            if entry_name & 0x80000000:
                at = base + (entry_name & 0x7FFFFFFF)
                n = struct.unpack_from("<H", d, at)[0]
                return d[at + 2:at + 2 + 2 * n].decode("utf-16-le")
            return entry_name

        def entries(at):
            named, ids = struct.unpack_from("<HH", d, at + 12)
            for i in range(named + ids):
                n, target = struct.unpack_from("<II", d, at + 16 + 8 * i)
                yield name_of(n), target

        out = []
        for rtype, t1 in entries(base):
            for rname, t2 in entries(base + (t1 & 0x7FFFFFFF)):
                for lang, t3 in entries(base + (t2 & 0x7FFFFFFF)):
                    rva, size = struct.unpack_from("<II", d, base + t3)
                    at = self.offset(rva)
                    out.append((rtype, rname, lang, d[at:at + size]))
        return out


def version_strings(blob):
    """The StringFileInfo values of a VS_VERSIONINFO block."""
    values = {}

    def walk(at, end):
        while at < end:
            length, value_len, kind = struct.unpack_from("<HHH", blob, at)
            if length == 0:
                break
            key_end = blob.index(b"\0\0", at + 6)
            while (key_end - at) % 2:
                key_end = blob.index(b"\0\0", key_end + 1)
            key = blob[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            if key == "VS_VERSION_INFO":
                walk((value_at + value_len + 3) & ~3, at + length)
            elif key in ("StringFileInfo",) or (len(key) == 8 and all(c in "0123456789abcdefABCDEF" for c in key)):
                walk(value_at, at + length)
            elif kind == 1 and value_len:
                values[key] = blob[value_at:value_at + 2 * value_len].decode("utf-16-le").rstrip("\0")
            at = (at + length + 3) & ~3

    walk(0, len(blob))
    return values


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    command, exe = argv[0], argv[1]
    res = Pe(exe).resources()
    if command == "list":
        for rtype, rname, lang, blob in res:
            print(f"{RT_NAMES.get(rtype, rtype)}\t{rname}\t{lang:#06x}\t{len(blob)}")
    elif command == "manifest":
        for rtype, _, _, blob in res:
            if rtype == 24:
                sys.stdout.write(blob.decode("utf-8"))
    elif command == "version":
        for rtype, _, _, blob in res:
            if rtype == 16:
                for k, v in version_strings(blob).items():
                    print(f"{k}: {v}")
    elif command == "check":
        manifest_file, version = argv[2], argv[3]
        problems = []
        manifests = [blob for rtype, _, _, blob in res if rtype == 24]
        with open(manifest_file, "rb") as f:
            ours = f.read()
        if len(manifests) != 1:
            problems.append(f"{len(manifests)} manifests, not one")
        elif manifests[0] != ours:
            problems.append("the manifest is not ours")
        if not any(rtype == 14 and rname == "IDI_ICON1" for rtype, rname, _, _ in res):
            problems.append("no icon group IDI_ICON1")
        strings = {}
        for rtype, _, _, blob in res:
            if rtype == 16:
                strings = version_strings(blob)
        for key in ("FileVersion", "ProductVersion"):
            if strings.get(key) != version:
                problems.append(f"{key} is {strings.get(key)!r}, not {version!r}")
        for key in ("ProductName", "CompanyName"):
            if strings.get(key) != "Quorvane":
                problems.append(f"{key} is {strings.get(key)!r}")
        for p in problems:
            print(f"{exe}: {p}", file=sys.stderr)
        return 1 if problems else 0
    else:
        raise SystemExit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
