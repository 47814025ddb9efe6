#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows programs as a Windows user meets them, under wine: the seams'
# own rules (tests/windows/seam_test.cpp); command words that cmd gives back
# as typed, under cmd /c and typed at its prompt; device names and names no
# file can have given to read; a table of paths for
# vt_build.exe and vt_inspect.exe --png and --bmp (backslashes, drives, the
# \\?\ form, blanks, 300 characters, each name Windows refuses, read-only,
# hidden and in-use targets), each run in a folder of its own and compared
# with what its row expects, the folder otherwise unchanged; text read back
# from the console as UTF-16, and UTF-8 into a pipe; Ctrl-C during a large
# conversion; the manifest, version and icon read back from each program;
# and the zip unpacked as a newcomer would, README.txt's first example run
# as written.
#   tests/windows/windows_under_wine.py NATIVE_BUILD WINDOWS_BUILD
# Needs the zip (scripts/windows.sh); DISPLAY for vt_conv.exe's Ctrl-C.
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

from under_wine import (WINE, Console, character, check, device, dropped, stop_wine, summary,
                        use_wine, wine, windows_path)

NATIVE = os.path.realpath(sys.argv[1])
WINDOWS = os.path.realpath(sys.argv[2])
ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
HELPERS = os.path.join(WINDOWS, "tests", "windows")
STATUS_BREAK = 255

def native(argv, folder):
    """Runs a native program in folder: (status, stdout, stderr)."""
    run = subprocess.run(argv, cwd=folder, capture_output=True)
    return (run.returncode, run.stdout.decode("utf-8", "replace"),
            run.stderr.decode("utf-8", "replace"))


def snapshot(folder):
    """Every file and folder under folder, with each file's bytes."""
    found = {}
    for at, folders, files in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(at, name), folder) + "/"] = None
        for name in files:
            with open(os.path.join(at, name), "rb") as f:
                found[os.path.relpath(os.path.join(at, name), folder)] = f.read()
    return found


def changes(before, after):
    """What differs between two snapshots, in words."""
    said = [f"new {p}" for p in after if p not in before]
    said += [f"gone {p}" for p in before if p not in after]
    said += [f"changed {p}" for p in before if p in after and before[p] != after[p]]
    return ", ".join(sorted(said))


def through_cmd(line, folder, work):
    """Runs the command line in folder as cmd /c "LINE" runs it."""
    with open(os.path.join(work, "line"), "w", encoding="utf-8") as f:
        f.write(line + "\n")
    return wine([os.path.join(HELPERS, "cmd_line.exe"), windows_path(os.path.join(work, "line"))],
                folder)


def seam_rules(work):
    status, out, err = wine([os.path.join(HELPERS, "seam_test.exe")], work)
    check("the Windows seams' rules", status == 0, out + err)


# Texts that cmd reads specially, each one word of a command line.
COMMAND_TEXTS = [
    "oval.bmp", "my pic.bmp", "", "100%", "%PATH%", "%OS%x%OS%", "100% fun & 50%", "%", "%%",
    "a^b", "^", "a&b|c<d>e", "(x)", "!x!", "a b  c", "quote\"d", "a\"&b", "\"&\"", "a\"\"&b",
    "back\\slash\\", "trail\\\"x", "x\\\\\"y", "\\\\server\\s p\\x", "50%;^&\"%\"",
    "C:\\Users\\Me Me\\vt (1)\\vt_build.exe", "piste-\u00e9t\u00e9 \u8d5b\u9053 \U0001F3C1",
]


def command_words(work):
    """Each text's command word, run by cmd /c and typed at cmd's prompt,
    reaches the program as the text itself."""
    folder = os.path.join(work, "words")
    os.makedirs(folder)
    with open(os.path.join(folder, "texts"), "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(t + "\n" for t in COMMAND_TEXTS))
    seam = os.path.join(HELPERS, "seam_test.exe")
    status, out, err = wine([seam, "--words", "texts", "words"], folder)
    check("command words made", status == 0, out + err)
    with open(os.path.join(folder, "words"), encoding="utf-8") as f:
        words = f.read().split("\n")[:-1]
    probe = '"' + windows_path(seam) + '"'
    lines = [f"{probe} --arguments given-{i} {word} end" for i, word in enumerate(words)]
    ran = {}
    for i, line in enumerate(lines):
        ran[i] = through_cmd(line, folder, work)
        if os.path.exists(os.path.join(folder, f"given-{i}")):
            os.rename(os.path.join(folder, f"given-{i}"), os.path.join(folder, f"by-c-{i}"))
    # Pasted at the prompt, all at once: keys of the console.
    console = Console(folder, ["cmd"])
    prompt = (windows_path(folder) + ">").encode("utf-8")
    try:
        end = time.monotonic() + 20
        while prompt not in console.raw and time.monotonic() < end:
            console.pump(0.02)
        console.type("".join(line + "\r" for line in lines + ["exit"]))
        console.wait(60)
    finally:
        console.stop()
    for i, text in enumerate(COMMAND_TEXTS):
        for how, name in (("cmd /c", f"by-c-{i}"), ("typed at cmd's prompt", f"given-{i}")):
            path = os.path.join(folder, name)
            given = open(path, encoding="utf-8").read() if os.path.exists(path) else None
            check(f"the word {text!r} through {how}", given == text + "\nend\n",
                  f"word {words[i]!r} gave {given!r}" + (f", cmd /c: {ran[i]}" if how ==
                                                         "cmd /c" else ""))


# ---- The table of paths ----

DEEP = "\\".join(["deep"] + [f"folder-{i}-" + "d" * 52 for i in range(5)])  # 309 characters
# name | the path given ({e}: .89s, .png or .bmp) | set-up | what comes of it:
#   ("writes", where) | ("refuses", rule) | ("fails", status, line for vt_build, for vt_inspect)
# Set-ups: "" nothing more; "old": t{e} is there, the example track's bytes;
# "read-only", "hidden", "in use": that old file read-only, hidden, or held
# open by another program; "dot-file": .sub is a file, so that an unfinished
# file made anywhere but in the target's own folder sub\ could not be made.
PATH_ROWS = [
    ("backslash", "sub\\t{e}", "", ("writes", "sub/t{e}")),
    ("slash", "sub/t{e}", "", ("writes", "sub/t{e}")),
    ("beside a folder .sub", "sub\\x{e}", "", ("writes", "sub/x{e}")),
    ("beside a file .sub", "sub\\x{e}", "dot-file", ("writes", "sub/x{e}")),
    ("parent", "sub\\..\\t{e}", "", ("writes", "t{e}")),
    ("drive-absolute", "{here}\\sub\\t{e}", "", ("writes", "sub/t{e}")),
    ("drive-relative", "Z:sub\\t{e}", "", ("writes", "sub/t{e}")),
    ("the \\\\?\\ form", "\\\\?\\{here}\\sub\\t{e}", "", ("writes", "sub/t{e}")),
    ("a folder with a blank", "my folder\\t{e}", "", ("writes", "my folder/t{e}")),
    ("309 characters", DEEP + "\\t{e}", "", ("writes", DEEP.replace("\\", "/") + "/t{e}")),
    ("a name of 250 characters", "n" * 246 + "{e}", "", ("writes", "n" * 246 + "{e}")),
    ("replaces a track", "t{e}", "old", ("writes", "t{e}")),
    ("CON", "CON", "", ("refuses", device("CON", "CON"))),
    ("con with an extension", "con{e}", "", ("refuses", device("con{e}", "CON"))),
    ("NUL", "NUL", "", ("refuses", device("NUL", "NUL"))),
    ("aux", "aux{e}", "", ("refuses", device("aux{e}", "AUX"))),
    ("PRN in a folder", "sub\\prn{e}", "", ("refuses", device("prn{e}", "PRN"))),
    ("COM1", "COM1", "", ("refuses", device("COM1", "COM1"))),
    ("com9", "com9{e}", "", ("refuses", device("com9{e}", "COM9"))),
    ("LPT1", "LPT1", "", ("refuses", device("LPT1", "LPT1"))),
    ("lpt9", "lpt9{e}", "", ("refuses", device("lpt9{e}", "LPT9"))),
    ("?", "a?b{e}", "", ("refuses", character("a?b{e}", "?"))),
    ("*", "a*b{e}", "", ("refuses", character("a*b{e}", "*"))),
    ("<", "a<b{e}", "", ("refuses", character("a<b{e}", "<"))),
    (">", "a>b{e}", "", ("refuses", character("a>b{e}", ">"))),
    ("|", "a|b{e}", "", ("refuses", character("a|b{e}", "|"))),
    ("a quote", "a\"b{e}", "", ("refuses", character("a\\\"b{e}", "\\\""))),
    (":", "ab:c{e}", "", ("refuses", character("ab:c{e}", ":"))),
    ("a trailing dot", "track.", "", ("refuses", dropped("track.", "a dot", "track"))),
    ("a trailing blank", "t{e} ", "", ("refuses", dropped("t{e} ", "a blank", "t{e}"))),
    ("a folder's trailing dot", "sub.\\t{e}", "", ("refuses", dropped("sub.", "a dot", "sub"))),
    ("read-only", "t{e}", "read-only",
     ("fails", 5, 'cannot create "t{e}": Permission denied', "Runtime error 005 at 5300:0001.")),
    ("hidden", "t{e}", "hidden", ("writes", "t{e}")),
    ("in use", "t{e}", "in use",
     ("fails", 5, 'cannot create "t{e}": it is in use by another program: close it there first',
      "Runtime error 005 at 5300:0001.")),
    ("a missing folder", "no\\such\\t{e}", "",
     ("fails", 3, 'cannot create "no\\such\\t{e}": No such file or directory',
      "Runtime error 003 at 5300:0002.")),
]

PROGRAMS = [
    # what | extension | arguments before and after the path | status of a refusal
    ("vt_build", ".89s", ["vt_build.exe", "oval.bmp", "--like", "oval.89s", "--laps", "5", "-o"],
     []),
    ("vt_inspect --png", ".png", ["vt_inspect.exe", "--png"], ["oval.89s"]),
    ("vt_inspect --bmp", ".bmp", ["vt_inspect.exe", "--bmp"], ["oval.89s"]),
]


def expected_lines(program, path, outcome):
    """(status, standard output, or its end for vt_inspect, whose report
    comes first, and standard error) that the row's run gives. Messages show
    a path as typed, a quote in it behind a backslash, and in quotes where
    they name the file written or not written."""
    kind = outcome[0]
    shown = path.replace('"', '\\"')
    if program == "vt_build":
        if kind == "writes":
            return 0, "", f"vt_build: wrote \"{shown}\": 160 x 100, 279 runs, 446 bytes\n"
        if kind == "refuses":
            return 64, "", f"vt_build: -o {shown}: {outcome[1]} (see vt_build --help)\n"
        return outcome[1], outcome[3] + "\n", f"vt_build: {outcome[2]}\n"
    picture = "PNG" if program.endswith("png") else "BMP"
    scale = " (scale 5)" if picture == "PNG" else ""
    if kind == "writes":
        return 0, f"  wrote \"{shown}\"{scale}\n", ""
    if kind == "refuses":
        return 1, "", f'vt_inspect: no {picture} written: cannot write "{shown}": {outcome[1]}\n'
    return 1, "", f"vt_inspect: no {picture} written: {outcome[2]}\n"


def set_up_row(folder, target, setup):
    """The row's folder: the example, sub\\, .sub\\, my folder\\, the deep
    folders, and the old file its set-up asks for."""
    os.makedirs(folder)
    for name in ("oval.bmp", "oval.89s"):
        shutil.copy(os.path.join(ROOT, "examples", name), folder)
    for sub in ("sub", ".sub", "my folder", DEEP.replace("\\", "/")):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    if setup == "dot-file":
        os.rmdir(os.path.join(folder, ".sub"))
        open(os.path.join(folder, ".sub"), "wb").close()
    if setup in ("old", "read-only", "hidden", "in use"):
        old = os.path.join(folder, target)
        shutil.copy(os.path.join(ROOT, "examples", "oval.89s"), old)
        if setup == "read-only":
            os.chmod(old, 0o444)
        if setup == "hidden":
            wine(["cmd", "/c", "attrib", "+h", os.path.basename(target)], folder)


def attributes(folder, name):
    """The attribute letters cmd's attrib shows for the file."""
    _, out, _ = wine(["cmd", "/c", "attrib", name], folder)
    return out.split(" Z:")[0].replace(" ", "") if " Z:" in out else out


def path_table(work, references):
    for program, extension, before, after in PROGRAMS:
        for name, given, setup, outcome in PATH_ROWS:
            row = f"{program}: {name}"
            folder = os.path.join(work, "paths")
            path = given.replace("{e}", extension).replace("{here}", windows_path(folder))
            outcome = tuple(part.replace("{e}", extension) if isinstance(part, str) else part
                            for part in outcome)
            target = "t" + extension  # the old file of a set-up
            set_up_row(folder, target, setup)
            holder = None
            if setup == "in use":
                holder = subprocess.Popen([WINE, os.path.join(HELPERS, "hold_open.exe"), target],
                                          cwd=folder, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE)
                check(f"{row}: held open", holder.stdout.readline().strip() == b"holding")
            before_run = snapshot(folder)
            try:
                status, out, err = wine([os.path.join(WINDOWS, before[0])] + before[1:] + [path] +
                                    after, folder)
            finally:
                if holder is not None:
                    holder.stdin.close()
                    holder.wait(30)
            wanted_status, wanted_out, wanted_err = expected_lines(program, path, outcome)
            check(f"{row}: status", status == wanted_status, f"{status}: {out} {err}")
            whole = program == "vt_build"
            check(f"{row}: line", (out == wanted_out if whole else out.endswith(wanted_out)) and
                  err == wanted_err,
                  f"out {out[-200:]!r}, err {err!r}, wanted {wanted_out!r}, {wanted_err!r}")
            after_run = snapshot(folder)
            if outcome[0] == "writes":
                written = outcome[1]
                check(f"{row}: the bytes", after_run.get(written) == references[extension],
                      f"{written}: {changes(before_run, after_run)}")
                before_run[written] = after_run.get(written)
            check(f"{row}: nothing else changed", before_run == after_run,
                  changes(before_run, after_run))
            if setup == "hidden":
                check(f"{row}: still hidden", "H" in attributes(folder, target),
                      attributes(folder, target))
            if setup == "read-only":
                os.chmod(os.path.join(folder, target), 0o644)
            shutil.rmtree(folder)


# Names given to read: a device's name leads to the device, refused as one;
# a name no file can have (it holds "?" or "*") names no file.
INPUT_ROWS = [
    (["vt_build.exe", "con.png", "--like", "oval.89s"], 5,
     'vt_build: cannot open "con.png": it is a character device, not a file\n'),
    (["vt_build.exe", "sub\\aux.bmp", "--like", "oval.89s"], 5,
     'vt_build: cannot open "sub\\aux.bmp": it is a character device, not a file\n'),
    (["vt_inspect.exe", "NUL"], 1, 'vt_inspect: cannot open "NUL": it is a character device, not a file\n'),
    (["vt_build.exe", "oval.bmp", "--like", "a?b.89s"], 2,
     'vt_build: cannot open "a?b.89s": No such file or directory\n'),
    (["vt_inspect.exe", "a*b.89s"], 1, 'vt_inspect: cannot open "a*b.89s": No such file or directory\n'),
]


def input_names(work):
    folder = os.path.join(work, "inputs")
    set_up_row(folder, "", "")
    for argv, wanted_status, wanted_err in INPUT_ROWS:
        status, out, err = wine([os.path.join(WINDOWS, argv[0])] + argv[1:], folder)
        check(f"reading {' '.join(argv)}", status == wanted_status and err == wanted_err,
              f"{status}: {err!r}, wanted {wanted_err!r}")
    shutil.rmtree(folder)


def references(work):
    """What the native programs write for the example: the track, PNG and BMP."""
    folder = os.path.join(work, "native")
    os.makedirs(folder)
    for name in ("oval.bmp", "oval.89s"):
        shutil.copy(os.path.join(ROOT, "examples", name), folder)
    made = {
        ".89s": [os.path.join(NATIVE, "vt_build"), "oval.bmp", "--like", "oval.89s", "--laps",
                 "5", "-o", "t.89s"],
        ".png": [os.path.join(NATIVE, "vt_inspect"), "--png", "t.png", "oval.89s"],
        ".bmp": [os.path.join(NATIVE, "vt_inspect"), "--bmp", "t.bmp", "oval.89s"],
    }
    found = {}
    for extension, argv in made.items():
        subprocess.run(argv, cwd=folder, capture_output=True, check=True)
        with open(os.path.join(folder, "t" + extension), "rb") as f:
            found[extension] = f.read()
    return found


# ---- The console ----

TRACK_NAME = "\u03c4\u03c1\u03bf\u03c7\u03b9\u03ac_\u8d5b\u9053_\U0001F3C1.89s"
COMMENT = "tr\u00e8s rapide"


def console_text(work):
    """What the programs write shows on the console as its characters, read
    back from the console as UTF-16; into a pipe it goes as UTF-8, the bytes
    the native programs write."""
    folder = os.path.join(work, "console")
    os.makedirs(folder)
    for name in ("oval.bmp", "oval.89s"):
        shutil.copy(os.path.join(ROOT, "examples", name), folder)
    build = [windows_path(os.path.join(WINDOWS, "vt_build.exe")), "oval.bmp", "--like",
             "oval.89s", "--comment", COMMENT, "-o", TRACK_NAME]
    inspect = [windows_path(os.path.join(WINDOWS, "vt_inspect.exe")), TRACK_NAME]
    shown = {}
    for what, argv in (("vt_build", build), ("vt_inspect", inspect)):
        console = Console(folder, [os.path.join(HELPERS, "console_text.exe"), "shown"] + argv)
        try:
            console.wait(60)
        finally:
            console.stop()
        path = os.path.join(folder, "shown")
        shown[what] = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
        if os.path.exists(path):
            os.remove(path)
    check("console: vt_build's line in the console's own characters",
          f"vt_build: wrote \"{TRACK_NAME}\": 160 x 100, 279 runs, 445 bytes\n" in shown["vt_build"] and
          "status 0\n" in shown["vt_build"], shown["vt_build"])
    check("console: vt_inspect's report in the console's own characters",
          shown["vt_inspect"].startswith(TRACK_NAME + "\n") and
          f'  comment    "{COMMENT}"\n' in shown["vt_inspect"], shown["vt_inspect"])
    # Into pipes: the native program's bytes.
    windows = wine([os.path.join(WINDOWS, "vt_inspect.exe"), TRACK_NAME], folder)
    mine = native([os.path.join(NATIVE, "vt_inspect"), TRACK_NAME], folder)
    check("console: UTF-8 into a pipe, as natively", windows == mine, f"{windows} {mine}")


# ---- Ctrl-C ----

def large_picture(path, side=8000):
    """A two-colour BMP of side x side pixels: a road around a field."""
    row_bytes = (side + 31) // 32 * 4
    edge = bytes(row_bytes)
    road = bytearray(row_bytes)
    road[1:side // 8 - 1] = b"\xff" * (side // 8 - 2)
    middle = bytearray(road)
    middle[40:side // 8 - 40] = bytes(side // 8 - 80)
    with open(path, "wb") as f:
        size = row_bytes * side
        f.write(struct.pack("<2sIHHI", b"BM", 62 + size, 0, 0, 62))
        f.write(struct.pack("<IiiHHIIiiII", 40, side, side, 1, 1, 0, size, 2835, 2835, 2, 0))
        f.write(b"\0\0\0\0\xff\xff\xff\0")
        for y in range(side):
            f.write(edge if y < 8 or y >= side - 8 else
                    bytes(road) if y < 320 or y >= side - 320 else bytes(middle))


def ctrl_c(work):
    """Ctrl-C while a large picture is converted ends the run with 255 and
    ^C, the old track whole and nothing left beside it."""
    folder = os.path.join(work, "ctrl-c")
    os.makedirs(folder)
    large_picture(os.path.join(folder, "big.bmp"))
    shutil.copy(os.path.join(ROOT, "examples", "oval.89s"), os.path.join(folder, "t.89s"))
    old = snapshot(folder)
    segments = "10,10,60,10/60,10,60,60/60,60,10,60/10,60,10,10"
    rows = [("vt_build.exe", [os.path.join(WINDOWS, "vt_build.exe"), "big.bmp", "--segments",
                              segments, "--start", "30,20", "-o", "t.89s"])]
    if os.environ.get("DISPLAY"):
        rows.append(("vt_conv.exe", [os.path.join(WINDOWS, "vt_conv.exe"), "big.bmp"]))
    for what, argv in rows:
        for attempt in range(3):
            console = Console(folder, argv)
            try:
                end = time.monotonic() + 30
                while not console.has_open("big.bmp") and time.monotonic() < end and \
                        console.status is None:
                    console.pump(0.005)
                console.type("\x03")
                status = console.wait(60)
            finally:
                console.stop()
            now = snapshot(folder)
            # A run that finished before the key came is tried again.
            if status == 0 and now != old:
                shutil.copy(os.path.join(ROOT, "examples", "oval.89s"),
                            os.path.join(folder, "t.89s"))
                continue
            break
        text = console.raw.decode("utf-8", "replace")
        check(f"Ctrl-C in {what}: 255 and ^C", status == STATUS_BREAK and "^C" in text,
              f"status {status}: {text[-300:]!r}")
        check(f"Ctrl-C in {what}: the old track whole, nothing left", now == old,
              changes(old, now))


# ---- Resources ----

def resources_of(path):
    """The resources of a PE file: {(type, name): bytes}, names and types as
    numbers, read from its .rsrc section."""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    for i in range(sections):
        name, _, address, raw_size, raw_at = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            break
    else:
        return {}

    def entries(at):
        named, numbered = struct.unpack_from("<HH", data, raw_at + at + 12)
        for k in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, raw_at + at + 16 + 8 * k)
            yield ident, target

    found = {}
    for kind, types in entries(0):
        for ident, names in entries(types & 0x7FFFFFFF):
            for _, leaf in entries(names & 0x7FFFFFFF):
                where, size = struct.unpack_from("<II", data, raw_at + leaf)
                found[(kind, ident)] = data[raw_at + where - address:raw_at + where - address + size]
    return found


RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def version_strings(block):
    """The StringFileInfo values of a VS_VERSIONINFO block."""
    text = block.decode("utf-16-le", "replace")
    found = {}
    for key in ("FileVersion", "ProductVersion", "OriginalFilename", "FileDescription"):
        at = text.find(key + "\0")
        if at >= 0:
            start = at + len(key) + 1
            while start < len(text) and text[start] == "\0":
                start += 1
            found[key] = text[start:text.find("\0", start)]
    return found


def resources(work, version):
    for program, window in (("vt_conv", True), ("vt_build", False), ("vt_inspect", False)):
        found = resources_of(os.path.join(WINDOWS, program + ".exe"))
        manifest = found.get((RT_MANIFEST, 1), b"").decode("utf-8", "replace")
        check(f"{program}.exe: a manifest", "<assembly" in manifest, str(sorted(found)))
        for setting in ("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                        "WindowsSettings\">true</longPathAware>",
                        "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/"
                        "WindowsSettings\">UTF-8</activeCodePage>",
                        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
                        "<requestedExecutionLevel level=\"asInvoker\""):
            check(f"{program}.exe: the manifest says {setting}", setting in manifest)
        check(f"{program}.exe: per-monitor DPI aware " + ("" if window else "not declared"),
              ("PerMonitorV2" in manifest) == window)
        strings = version_strings(found.get((RT_VERSION, 1), b""))
        check(f"{program}.exe: the version {version}",
              strings.get("FileVersion") == version and strings.get("ProductVersion") == version
              and strings.get("OriginalFilename") == program + ".exe", str(strings))
        fixed = found.get((RT_VERSION, 1), b"").find(struct.pack("<I", 0xFEEF04BD))
        parts = [int(p) for p in version.split(".")] + [0]
        check(f"{program}.exe: the fixed file version",
              fixed >= 0 and struct.unpack_from("<HHHH", found[(RT_VERSION, 1)], fixed + 8) ==
              (parts[1], parts[0], parts[3], parts[2]), "")
        icons = [key for key in found if key[0] == RT_ICON]
        check(f"{program}.exe: " + ("an icon" if window else "no icon"),
              (len(icons) >= 4 and (RT_GROUP_ICON, 1) in found) == window, str(sorted(found)))


# ---- The zip, as a newcomer unpacks it ----

def example_block(readme, after, first):
    """The command lines of the first block of README.txt, past the line
    after, that begins with first: its lines indented by four blanks."""
    lines = readme.split("\r\n")
    start = lines.index(after) if after in lines else len(lines)
    block = []
    for line in lines[start:]:
        if line.startswith("    ") and (block or line.strip().startswith(first)):
            block.append(line.strip())
        elif block:
            break
    return block


def zip_as_unpacked(work, version):
    name = f"vt-conv-{version}-windows-x64"
    archive = os.path.join(WINDOWS, name + ".zip")
    check("the zip is there", os.path.exists(archive), archive)
    if not os.path.exists(archive):
        return
    where = os.path.join(work, "unpacked")
    with zipfile.ZipFile(archive) as z:
        tops = {entry.split("/")[0] for entry in z.namelist()}
        z.extractall(where)
    check("the zip unpacks into one folder of its name", tops == {name}, str(tops))
    folder = os.path.join(where, name)
    readme = open(os.path.join(folder, "README.txt"), "rb").read().decode("utf-8")
    check("README.txt names the folder the zip makes", name in readme)
    check("README.txt has Windows line ends", "\n" not in readme.replace("\r\n", ""))
    for example in ("oval.bmp", "oval.89s"):
        path = os.path.join(folder, "examples", example)
        check(f"examples\\{example} in the zip", os.path.exists(path) and open(path, "rb").read()
              == open(os.path.join(ROOT, "examples", example), "rb").read())
    for program in ("vt_conv", "vt_build", "vt_inspect"):
        status, out, _ = wine([os.path.join(folder, program + ".exe"), "--help"], folder)
        check(f"{program}.exe --help names README.txt, no manual pages",
              status == 0 and out.endswith(
                  f"The manual: README.txt, in the folder of {program}.exe.\n") and "man " not in
              out, out[-200:])
    commands = example_block(readme, "A first run", ".\\")
    check("README.txt's first example found", len(commands) >= 2, str(commands))
    for line in commands:
        status, out, err = through_cmd(line, folder, work)
        check(f"README.txt's first example: {line}", status == 0, f"{status}: {out} {err}")
    # What it makes is what the native programs make of the same lines.
    mirror = os.path.join(work, "mirror")
    os.makedirs(os.path.join(mirror, "examples"))
    for example in ("oval.bmp", "oval.89s"):
        shutil.copy(os.path.join(ROOT, "examples", example), os.path.join(mirror, "examples"))
    for line in commands:
        words = line.split()
        subprocess.run([os.path.join(NATIVE, words[0][2:-4])] +
                       [w.replace("\\", "/") for w in words[1:]], cwd=mirror, capture_output=True)
    made = sorted(set(os.listdir(mirror)) - {"examples"})
    check("README.txt's first example makes files", len(made) >= 1, str(made))
    for made_file in made:
        path = os.path.join(folder, made_file)
        check(f"README.txt's first example: {made_file} as natively",
              os.path.exists(path) and open(path, "rb").read() ==
              open(os.path.join(mirror, made_file), "rb").read())
    # The loop over a folder of tracks remakes each: the example's own bytes.
    loop = example_block(readme, "Remaking tracks", "mkdir")
    check("README.txt's folder loop found", len(loop) == 3 and loop[-1].startswith("for %f"),
          str(loop))
    for line in loop:
        status, out, err = through_cmd(line, folder, work)
        check(f"README.txt's folder loop: {line}", status == 0, f"{status}: {out} {err}")
    remade = os.path.join(folder, "tracks", "oval.89s")
    check("README.txt's folder loop remakes the track",
          "vt_build: wrote " in err and os.path.exists(remade) and open(remade, "rb").read() ==
          open(os.path.join(ROOT, "examples", "oval.89s"), "rb").read(), err)


def main():
    use_wine(WINDOWS)
    version = open(os.path.join(ROOT, "debian", "changelog")).readline().split("(")[1].split(")")[0]
    work = tempfile.mkdtemp()
    try:
        for part in (seam_rules, command_words, input_names,
                     lambda w: path_table(w, references(w)),
                     console_text, ctrl_c, lambda w: resources(w, version),
                     lambda w: zip_as_unpacked(w, version)):
            started = time.monotonic()
            part(work)
            print(f"  ({time.monotonic() - started:.1f} s)")
    finally:
        subprocess.run(["chmod", "-R", "u+w", work])
        shutil.rmtree(work, ignore_errors=True)
        stop_wine()
    sys.exit(summary())


main()
