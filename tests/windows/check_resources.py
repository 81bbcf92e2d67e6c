#!/usr/bin/python3
# SPDX-License-Identifier: MIT OR Apache-2.0
"""Reads the Windows resources back out of an executable and compares them
with the project's icon file and version.

With --rc, each resource script is first compiled with MinGW's windres and
linked into a stub GUI executable, so this runs on a machine without Windows.
With --exe it checks an executable that was built elsewhere (a real Windows
build of orvalis.exe, for instance). --imports and --plugins read more of such
an executable: that it needs no DLL beside Windows' own, and which static Qt
plug-ins it carries.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys

import pefile

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
RESOURCE_TYPES = {RT_ICON: "icon", RT_GROUP_ICON: "icon group", RT_VERSION: "version",
                  RT_MANIFEST: "manifest"}

US_ENGLISH = 0x0409
WESTERN_CODE_PAGE = 1252
ICON_GROUP_NAME = "IDI_ICON1"
# The sizes the icon group declares, largest first, as the icon file lists them.
DECLARED_SIZES = [256, 256, 128, 48, 32, 16]
STRING_TABLE = "040904E4"


def expected_strings(version):
    major, minor = version.split(".")[:2]
    return [
        ("CompanyName", "the Orvalis developers"),
        ("FileDescription", "Orvalis"),
        ("FileVersion", version),
        ("InternalName", "Orvalis"),
        ("LegalCopyright",
         "Copyright (C) 2026 the Orvalis developers. MIT or Apache-2.0 licence."),
        ("Website", "https://orvalis.example.org/"),
        ("OriginalFilename", "orvalis.exe"),
        ("ProductName", "Orvalis"),
        ("ProductVersion", f"{major}.{minor}"),
    ]


class Report:
    """Collects every mismatch of one executable instead of stopping at the first."""

    def __init__(self):
        self.failures = []

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)
        return condition

    def equal(self, actual, expected, message):
        return self.check(actual == expected, f"{message}: got {actual!r}, expected {expected!r}")


def parse_ico(data):
    """The images of an ICO file: declared size, colour depth and raw bytes."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    images = []
    for i in range(count):
        width, height, colours, _, planes, bits, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        if offset + size > len(data):
            raise ValueError(f"image {i + 1} runs past the end of the file")
        images.append({"width": width or 256, "height": height or 256, "colours": colours,
                       "planes": planes, "bits": bits, "data": data[offset:offset + size]})
    return images


def parse_group(data):
    """The entries of an icon group resource (GRPICONDIR)."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon group")
    entries = []
    for i in range(count):
        width, height, colours, _, planes, bits, size, icon_id = struct.unpack_from(
            "<BBBBHHIH", data, 6 + 14 * i)
        entries.append({"width": width or 256, "height": height or 256, "colours": colours,
                        "planes": planes, "bits": bits, "size": size, "id": icon_id})
    return entries


def align4(pos):
    return (pos + 3) & ~3


def parse_version_block(data, pos=0):
    """One node of a VS_VERSIONINFO tree: (key, type, value bytes, children)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    if length < 6 or end > len(data):
        raise ValueError(f"version block at {pos} has length {length}")
    key_end = pos + 6
    while key_end < end and data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    value_pos = align4(key_end + 2)
    if value_type == 1 and value_length:
        # A text leaf. Compilers disagree on whether the length counts the
        # terminator, so read up to it.
        value_end = value_pos
        while value_end < end and data[value_end:value_end + 2] != b"\0\0":
            value_end += 2
        value = data[value_pos:value_end]
        child_pos = end
    else:
        value = data[value_pos:value_pos + value_length]
        child_pos = align4(value_pos + value_length)
    children = []
    while child_pos < end:
        child, child_end = parse_version_block(data, child_pos)
        children.append(child)
        child_pos = align4(child_end)
    return {"key": key, "type": value_type, "value": value, "children": children}, end


def read_resources(path):
    """{(type, name): [(language, bytes), ...]} of a PE file."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    resources = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return resources
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        kind = type_entry.id if type_entry.name is None else str(type_entry.name)
        for name_entry in type_entry.directory.entries:
            name = name_entry.id if name_entry.name is None else str(name_entry.name)
            for lang_entry in name_entry.directory.entries:
                entry = lang_entry.data.struct
                blob = pe.get_data(entry.OffsetToData, entry.Size)
                resources.setdefault((kind, name), []).append((lang_entry.id, blob))
    return resources


def check_types_and_languages(report, resources):
    kinds = {kind for kind, _ in resources}
    report.check(RT_MANIFEST not in kinds, "the executable has a manifest resource")
    report.equal(sorted(kinds, key=lambda k: (isinstance(k, str), k)),
                 [RT_ICON, RT_GROUP_ICON, RT_VERSION],
                 "resource types")
    for (kind, name), versions in sorted(resources.items(), key=str):
        what = f"{RESOURCE_TYPES.get(kind, kind)} {name!r}"
        report.equal([lang for lang, _ in versions], [US_ENGLISH], f"languages of {what}")


def check_icons(report, resources, ico):
    groups = [name for kind, name in resources if kind == RT_GROUP_ICON]
    if not report.equal(groups, [ICON_GROUP_NAME], "icon groups"):
        return
    group = parse_group(resources[(RT_GROUP_ICON, ICON_GROUP_NAME)][0][1])
    report.equal([(e["width"], e["height"]) for e in group],
                 [(s, s) for s in DECLARED_SIZES], "sizes the icon group declares")
    report.equal([(i["width"], i["height"]) for i in ico],
                 [(e["width"], e["height"]) for e in group],
                 "sizes of the icon file against the icon group")
    report.equal([e["bits"] for e in group], [32] * len(group), "bits per pixel in the group")

    icon_ids = sorted(name for kind, name in resources if kind == RT_ICON)
    report.equal(sorted(e["id"] for e in group), icon_ids,
                 "icon images the group lists against those in the executable")
    report.equal([e["id"] for e in group], sorted(e["id"] for e in group),
                 "icon images in the group's order")
    for index, (entry, image) in enumerate(zip(group, ico), start=1):
        stored = resources.get((RT_ICON, entry["id"]), [(None, b"")])[0][1]
        report.check(stored == image["data"],
                     f"group entry {index} (icon {entry['id']}, {len(stored)} bytes) is not "
                     f"image {index} of the icon file ({len(image['data'])} bytes)")
        report.equal(entry["size"], len(image["data"]), f"byte count of group entry {index}")


def check_version(report, resources, version):
    names = [name for kind, name in resources if kind == RT_VERSION]
    if not report.equal(names, [1], "version resources"):
        return
    root, _ = parse_version_block(resources[(RT_VERSION, 1)][0][1])
    report.equal(root["key"], "VS_VERSION_INFO", "version block")
    fixed = struct.unpack("<13I", root["value"]) if len(root["value"]) == 52 else None
    if report.check(fixed is not None, "fixed version part is missing or malformed"):
        numbers = [int(n) for n in version.split(".")]
        ms, ls = (numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3]
        report.equal(fixed[0], 0xFEEF04BD, "fixed part signature")
        report.equal(fixed[2:4], (ms, ls), "fixed file version")
        report.equal(fixed[4:6], (ms, ls), "fixed product version")
        report.equal(fixed[6:11], (0, 0, 0, 0, 0),
                     "flags mask, flags, operating system, type and subtype")

    blocks = {child["key"]: child for child in root["children"]}
    report.equal(sorted(child["key"] for child in root["children"]),
                 ["StringFileInfo", "VarFileInfo"], "version blocks")

    tables = blocks.get("StringFileInfo", {"children": []})["children"]
    if report.equal([t["key"] for t in tables], [STRING_TABLE], "string tables"):
        strings = [(s["key"], s["value"].decode("utf-16-le")) for s in tables[0]["children"]]
        expected = expected_strings(version)
        report.equal([k for k, _ in strings], [k for k, _ in expected], "string keys in order")
        for key, value in expected:
            report.equal(dict(strings).get(key), value, f"value of {key}")

    variables = blocks.get("VarFileInfo", {"children": []})["children"]
    if report.equal([v["key"] for v in variables], ["Translation"], "version variables"):
        value = variables[0]["value"]
        pairs = [hex(word) for word in struct.unpack(f"<{len(value) // 2}H", value)]
        report.equal(pairs, [hex(US_ENGLISH), hex(WESTERN_CODE_PAGE)],
                     "translation (language, code page)")


def check_with_wrestool(report, wrestool, exe, ico):
    """A second, independent reader: wrestool rebuilds an ICO from the group."""
    result = subprocess.run([wrestool, "-x", "--type=14", f"--name={ICON_GROUP_NAME}", exe],
                            capture_output=True)
    if not report.check(result.returncode == 0 and result.stdout,
                        f"wrestool could not extract {ICON_GROUP_NAME}: "
                        f"{result.stderr.decode(errors='replace').strip()}"):
        return
    rebuilt = parse_ico(result.stdout)
    report.equal([(i["width"], i["height"], i["bits"]) for i in rebuilt],
                 [(i["width"], i["height"], 32) for i in ico],
                 "images wrestool extracts (size, bits per pixel)")
    report.check([i["data"] for i in rebuilt] == [i["data"] for i in ico],
                 "the images wrestool extracts differ from the icon file's")


def check_executable(exe, ico, version, wrestool):
    report = Report()
    try:
        resources = read_resources(exe)
    except pefile.PEFormatError as error:
        report.failures.append(f"not a PE file: {error}")
        return report
    check_types_and_languages(report, resources)
    for check, expected in ((check_icons, ico), (check_version, version)):
        try:
            check(report, resources, expected)
        except (ValueError, struct.error) as error:
            report.failures.append(f"{check.__name__}: malformed resource: {error}")
    if wrestool:
        check_with_wrestool(report, wrestool, exe, ico)
    return report


# DLLs that come with every Windows (and with Wine). Anything else, MinGW's
# runtime or a shared Qt or SFML, would have to ship beside the executable.
WINDOWS_DLLS = {
    "advapi32.dll", "comdlg32.dll", "dwmapi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll",
    "msvcrt.dll", "netapi32.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll", "winmm.dll",
    "winspool.drv", "ws2_32.dll", "wtsapi32.dll", "comctl32.dll", "mpr.dll", "setupapi.dll",
}


def imported_dlls(exe):
    pe = pefile.PE(exe, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    return sorted(entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))


def check_imports(exe):
    report = Report()
    dlls = imported_dlls(exe)
    report.check(dlls, "the executable imports nothing at all")
    others = [dll for dll in dlls if dll not in WINDOWS_DLLS and not dll.startswith("api-ms-win-")]
    report.check(not others, f"imports DLLs that are not Windows' own: {', '.join(others)}")
    return report


def check_plugins(exe, listing):
    """The plug-ins the build says it registers are in the executable, the
    ones it left out are not: each plug-in's metadata names its class."""
    report = Report()
    with open(listing) as f:
        imported = [line.strip() for line in f if line.strip()]
    with open(exe, "rb") as f:
        data = f.read()
    for required in ("QWindowsIntegrationPlugin", "QWindowsVistaStylePlugin", "QICOPlugin"):
        report.check(required in imported, f"{required} is not among the registered plug-ins")
    for name in ALL_PLUGINS:
        present = name.encode() in data
        if name in imported:
            report.check(present, f"{name} is registered but its class is not in the executable")
        else:
            report.check(not present, f"{name} is left out but its class is in the executable")
    return report


# Every plug-in class the build may register.
ALL_PLUGINS = [
    "QWindowsVistaStylePlugin", "QWindowsIntegrationPlugin", "QGifPlugin", "QICNSPlugin",
    "QICOPlugin", "QJpegPlugin", "QTgaPlugin", "QTiffPlugin", "QWbmpPlugin", "QWebpPlugin",
]


def tool(name):
    path = shutil.which(name)
    if path is None:
        sys.exit(f"{name} not found; scripts/packages.txt lists the Debian packages the "
                 "tests need")
    return path


def build_stub(rc, index, args):
    """Compiles one resource script into <workdir>/<index>/stub.exe."""
    out = os.path.join(args.workdir, str(index))
    os.makedirs(out, exist_ok=True)
    res = os.path.join(out, "orvalis.res.o")
    exe = os.path.join(out, "stub.exe")
    for command in ([tool(args.windres), "-O", "coff", "-i", rc, "-o", res],
                    [tool(args.cxx), "-mwindows", args.stub, res, "-o", exe]):
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f"{' '.join(command)} failed:\n{result.stdout}{result.stderr}")
    return exe


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--ico", required=True, help="the project's icon file")
    parser.add_argument("--exe", nargs=2, action="append", default=[],
                        metavar=("EXE", "VERSION"), help="check a built executable")
    parser.add_argument("--rc", nargs=2, action="append", default=[],
                        metavar=("RC", "VERSION"), help="compile a resource script and check it")
    parser.add_argument("--imports", action="append", default=[], metavar="EXE",
                        help="check that an executable imports only Windows' own DLLs")
    parser.add_argument("--plugins", nargs=2, action="append", default=[],
                        metavar=("EXE", "LIST"),
                        help="check the static plug-ins against the build's list of them")
    parser.add_argument("--windres", default="x86_64-w64-mingw32-windres")
    parser.add_argument("--cxx", default="x86_64-w64-mingw32-g++")
    parser.add_argument("--stub", help="source of the stub executable, for --rc")
    parser.add_argument("--workdir", default=".", help="where --rc builds its stubs")
    parser.add_argument("--wrestool", help="also read the icon back with icoutils' wrestool")
    args = parser.parse_args()
    if args.rc and not args.stub:
        parser.error("--rc needs --stub")

    with open(args.ico, "rb") as f:
        ico = parse_ico(f.read())
    wrestool = tool(args.wrestool) if args.wrestool else None

    # (what is checked, check, its arguments); stubs are built before any check runs.
    checks = [(f"{exe} (version {version})", check_executable, (exe, ico, version, wrestool))
              for exe, version in args.exe]
    checks += [(f"{rc} (version {version})", check_executable,
                (build_stub(rc, i, args), ico, version, wrestool))
               for i, (rc, version) in enumerate(args.rc)]
    checks += [(f"{exe} (imports)", check_imports, (exe,)) for exe in args.imports]
    checks += [(f"{exe} (plug-ins)", check_plugins, (exe, listing))
               for exe, listing in args.plugins]
    failed = False
    for what, check, arguments in checks:
        report = check(*arguments)
        print(f"{'FAIL' if report.failures else 'ok  '} {what}")
        for failure in report.failures:
            print(f"     {failure}")
        failed |= bool(report.failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
