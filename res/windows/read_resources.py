#!/usr/bin/env python3
"""Prints the resources of a Windows program that the program defines: the
version resource, the string table, the icon groups and the manifest's
common-controls dependency, one fact a line, so that a run can be compared
with expected-resources.txt.

    read_resources.py PROGRAM.exe
"""
import re
import struct
import sys

RT_ICON, RT_STRING, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 6, 14, 16, 24


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE header")
        sections, optional_size = struct.unpack_from("<2xH12xH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (112 if magic == 0x20B else 96)
        self.resource_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((vaddr, max(vsize, raw_size), raw_ptr))

    def offset(self, rva):
        for vaddr, size, raw in self.sections:
            if vaddr <= rva < vaddr + size:
                return raw + rva - vaddr
        raise ValueError(f"RVA {rva:#x} is in no section")

    def resources(self):
        """{type: {name: {language: bytes}}}, names as int or str."""
        if not self.resource_rva:
            return {}
        base = self.offset(self.resource_rva)

        def name(value):
            if value & 0x80000000:
                at = base + (value & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, at)[0]
                return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            return value

        def directory(at, depth):
            named, ids = struct.unpack_from("<12xHH", self.data, base + at)
            out = {}
            for i in range(named + ids):
                key, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
                if target & 0x80000000:
                    out[name(key)] = directory(target & 0x7FFFFFFF, depth + 1)
                else:
                    rva, size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset(rva)
                    out[name(key)] = self.data[start:start + size]
            return out

        return directory(0, 0)


def version_node(data, at):
    """(key, value bytes, children, end) of one VS_VERSIONINFO-style node."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    size = value_length * 2 if kind == 1 else value_length
    value = data[pos:pos + size]
    pos = (pos + size + 3) & ~3
    children = []
    while pos < end:
        child = version_node(data, pos)
        children.append(child[:3])
        pos = (child[3] + 3) & ~3
    return key, value, children, end


def text(value):
    return value.decode("utf-16-le").rstrip("\0")


def print_version(data):
    key, value, children, _ = version_node(data, 0)
    fields = struct.unpack_from("<13I", value)
    if key != "VS_VERSION_INFO" or fields[0] != 0xFEEF04BD:
        print("VERSIONINFO malformed")
        return
    def numbers(ms, ls):
        return f"{ms >> 16},{ms & 0xFFFF},{ls >> 16},{ls & 0xFFFF}"
    print("FILEVERSION", numbers(fields[2], fields[3]))
    print("PRODUCTVERSION", numbers(fields[4], fields[5]))
    for label, v in zip(("FILEFLAGSMASK", "FILEFLAGS", "FILEOS", "FILETYPE", "FILESUBTYPE"), fields[6:11]):
        print(label, f"{v:#x}")
    for child_key, _, blocks in children:
        for block_key, block_value, entries in blocks:
            if child_key == "StringFileInfo":
                print("StringFileInfo", block_key)
                for entry_key, entry_value, _ in entries:
                    print(f'  {entry_key} = "{text(entry_value)}"')
            elif child_key == "VarFileInfo":
                pairs = struct.unpack(f"<{len(block_value) // 2}H", block_value)
                print("VarFileInfo", block_key, ", ".join(f"0x{p:04X}" for p in pairs))


def print_strings(blocks):
    for block in sorted(blocks):
        for data in blocks[block].values():
            pos = 0
            for i in range(16):
                length = struct.unpack_from("<H", data, pos)[0]
                if length:
                    value = data[pos + 2:pos + 2 + 2 * length].decode("utf-16-le")
                    print(f'STRING {(block - 1) * 16 + i} = "{value}"')
                pos += 2 + 2 * length


def print_icons(groups, icons):
    print("ICON groups:", ", ".join(str(g) for g in groups))
    for group, languages in groups.items():
        for data in languages.values():
            count = struct.unpack_from("<H", data, 4)[0]
            for i in range(count):
                width, height, colours, _, planes, bits, size, icon = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
                image = next(iter(icons.get(icon, {}).values()), b"")
                header = struct.unpack_from("<IiiHH", image) if len(image) >= 16 else None
                ok = header and header[1] == width and header[2] == 2 * height and header[4] == bits and len(image) == size
                print(f"ICON {group}: {width}x{height}, {colours} colours, {bits} bits per pixel"
                      + ("" if ok else " (image does not match its entry)"))


def print_manifest(manifests):
    for name, languages in manifests.items():
        for data in languages.values():
            found = re.search(rb'name="Microsoft\.Windows\.Common-Controls"\s+version="([0-9.]+)"', data)
            print(f"MANIFEST {name}: common controls", found.group(1).decode() if found else "missing")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        resources = Image(f.read()).resources()
    for data in resources.get(RT_VERSION, {}).get(1, {}).values():
        print_version(data)
    print_strings(resources.get(RT_STRING, {}))
    print_icons(resources.get(RT_GROUP_ICON, {}), resources.get(RT_ICON, {}))
    print_manifest(resources.get(RT_MANIFEST, {}))


if __name__ == "__main__":
    main()
