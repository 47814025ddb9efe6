#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# vt_conv.exe as a Windows user runs it, under wine on an X display: its
# dialogue in a pseudo-terminal (wine's console), its window driven by
# xdotool. The window opens with the picture and the strip's text, the
# console takes keys and ends on Ctrl-C with the console's modes put back,
# and a whole run with its nine clicks writes the very bytes that the native
# vt_build writes for the same positions and answers, into a folder named
# with a backslash. Names Windows refuses are refused at once, before the
# window; without a display the run ends before the first question; and the
# line that remakes a track that could not be written, pasted into cmd,
# remakes it.
#   tests/windows/vt_conv_under_wine.py NATIVE_BUILD WINDOWS_BUILD
# Uses DISPLAY when set, else starts an Xvfb of its own.
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from under_wine import (WINE, Console, character, check, device, dropped, stop_wine, summary,
                        use_wine)

NATIVE = os.path.realpath(sys.argv[1])
WINDOWS = os.path.realpath(sys.argv[2])
ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

NAME_PROMPT = "Name of track (8 char max) :"
LAPS_PROMPT = "Number of lap in a race :"
ANGLE_PROMPT = "start angle (deg) ="
COMMENT_PROMPT = "Comment (appear in var-link's screen) :"
STATUS_DONE = 0
STATUS_BREAK = 255
STRIP_HEIGHT = 72
STRIP_MIN_WIDTH = 640
CURSOR_HALF = 4  # a click places the pointer's 8 x 8 square around it
SHOWN_MARKED = (0x20, 0x20, 0x20)
SHOWN_CLEARED = (0xFA, 0xFA, 0xF5)
STRIP_TEXT = (0xF0, 0xF0, 0xF0)

# examples/oval.bmp (160 x 100) and the placement of examples/oval.89s.
PICTURE_SIZE = (160, 100)
SEGMENTS = [(6, 6, 6, 76), (146, 6, 146, 76), (10, 10, 136, 10), (10, 80, 136, 80)]
START = (16, 46)

def tool(*argv):
    return subprocess.run(argv, capture_output=True, text=True, timeout=20).stdout.strip()


def find_window(title, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ids = tool("xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title))
        if ids:
            return ids.split()[0]
        time.sleep(0.1)
    return None


def window_size(window):
    geometry = tool("xdotool", "getwindowgeometry", window)
    found = re.search(r"Geometry: (\d+)x(\d+)", geometry)
    return (int(found.group(1)), int(found.group(2))) if found else (0, 0)


def wait_for_title(window, part, seconds=15):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if part in tool("xdotool", "getwindowname", window):
            return True
        time.sleep(0.05)
    return False


def shown_size(size):
    """The window pixels the picture takes, as the window lays it out."""
    width, height = size
    shown_height = max(height - STRIP_HEIGHT, 1)
    if width > STRIP_MIN_WIDTH:
        return width, shown_height
    return PICTURE_SIZE[0] * shown_height // PICTURE_SIZE[1], shown_height


def window_point(size, px, py):
    """The middle of the window pixels that show picture pixel (px, py)."""
    shown = shown_size(size)

    def middle(p, side, shown_side):
        return (p * shown_side // side + (p + 1) * shown_side // side) // 2

    return middle(px, PICTURE_SIZE[0], shown[0]), middle(py, PICTURE_SIZE[1], shown[1])


def click(window, size, px, py):
    x, y = window_point(size, px, py)
    # A neighbouring point first: a move onto where the pointer already is
    # makes no motion event, and a click takes the last motion's position.
    tool("xdotool", "mousemove", "--window", window, str(x + 1), str(y),
         "mousemove", "--window", window, str(x), str(y), "mousedown", "1", "mouseup", "1")


def screenshot(window):
    """The window's pixels: (width, height, rows of RGB bytes)."""
    ppm = subprocess.run(f"xwd -silent -id {window} | convert xwd:- ppm:-", shell=True,
                         capture_output=True, timeout=20).stdout
    # convert puts the window's name into the header as a comment.
    header = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+255\s", ppm)
    if not header:
        return 0, 0, b""
    return int(header.group(1)), int(header.group(2)), ppm[header.end():]


def pixel(shot, x, y):
    width, _, data = shot
    at = (y * width + x) * 3
    return tuple(data[at:at + 3])


def strip_has_text(shot):
    width, height, _ = shot
    return any(pixel(shot, x, y) == STRIP_TEXT
               for y in range(height - STRIP_HEIGHT, height) for x in range(0, min(width, 400)))


def program_folder(work, name, with_font):
    """A folder with vt_conv.exe (and the font beside it), and oval.bmp."""
    folder = os.path.join(work, name)
    os.makedirs(folder)
    shutil.copy(os.path.join(WINDOWS, "vt_conv.exe"), folder)
    if with_font:
        shutil.copy(FONT, folder)
    shutil.copy(os.path.join(ROOT, "examples", "oval.bmp"), folder)
    return folder


def window_case(work, name, with_font, system_font, wants_text):
    """The window opens, shows the picture scaled whole, and the strip's text
    when a font is found."""
    folder = program_folder(work, name, with_font)
    fonts = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "Fonts")
    placed = os.path.join(fonts, "segoeui.ttf")
    if system_font:
        os.makedirs(fonts, exist_ok=True)
        shutil.copy(FONT, placed)
    console = Console(folder, ["vt_conv.exe", "oval.bmp"])
    try:
        check(f"{name}: name question", console.expect(NAME_PROMPT), console.text())
        console.type("oval\r")
        window = find_window("vt_conv: oval.bmp")
        check(f"{name}: window found", window is not None, console.text())
        if window is None:
            return
        size = window_size(window)
        factor = (size[1] - STRIP_HEIGHT) // PICTURE_SIZE[1]
        check(f"{name}: picture scaled by a whole factor above the strip",
              factor >= 1 and size == (max(PICTURE_SIZE[0] * factor, STRIP_MIN_WIDTH),
                                       PICTURE_SIZE[1] * factor + STRIP_HEIGHT), str(size))
        check(f"{name}: first click asked", wait_for_title(window, "click 1 of 9"),
              tool("xdotool", "getwindowname", window))
        time.sleep(1)  # the font is looked for after the first frame
        shot = screenshot(window)
        road = pixel(shot, *window_point(size, 80, 12))
        field = pixel(shot, *window_point(size, 80, 50))
        check(f"{name}: the picture in its colours", road == SHOWN_CLEARED and field == SHOWN_MARKED,
              f"road {road}, field {field}")
        check(f"{name}: the strip's text " + ("shown" if wants_text else "left out"),
              strip_has_text(shot) == wants_text, "")
        # Closed as a Windows user closes it: Alt+F4 on the window that has the
        # focus. Without a window manager nothing gives it the focus: the test does.
        tool("xdotool", "windowfocus", "--sync", window)
        tool("xdotool", "mousemove", "--window", window, "5", "5", "key", "alt+F4")
        check(f"{name}: closing the window ends the run",
              console.expect("vt_conv: the picture's window was closed: no track file was written")
              and console.wait() == STATUS_BREAK, f"status {console.status}: {console.text()}")
    finally:
        console.stop()
        if system_font and os.path.exists(placed):
            os.remove(placed)


def console_case(work):
    """Keys arrive and echo; Ctrl-C at a question ends the run with 255 and
    "^C", writes nothing, and leaves the console's modes as they were."""
    folder = program_folder(work, "console", True)
    shutil.copy(os.path.join(WINDOWS, "console_modes.exe"), folder)
    console = Console(folder, ["console_modes.exe", "vt_conv.exe", "oval.bmp"])
    try:
        check("console: modes before", console.expect("console modes: "), console.text())
        before = console.text()[console.seen:].split("\n")[0]
        check("console: name question", console.expect(NAME_PROMPT), console.text())
        console.type("ab\u00e9")
        check("console: typed keys echo", console.expect("ab\u00e9"), console.text())
        console.type("\x03")
        check("console: ^C shown", console.expect("^C"), console.text())
        check("console: modes after", console.expect("console modes: "), console.text())
        after = console.text()[console.seen:].split("\n")[0]
        check("console: modes restored", before == after and before.startswith("input"),
              f"before {before!r}, after {after!r}")
        check("console: ends with 255", console.expect(f"exit status {STATUS_BREAK}"),
              console.text())
        console.wait()
        check("console: no file written", sorted(os.listdir(folder)) ==
              sorted(["vt_conv.exe", "DejaVuSans.ttf", "oval.bmp", "console_modes.exe"]),
              str(os.listdir(folder)))
    finally:
        console.stop()
    # The status as wine gives it, with no program in between.
    console = Console(folder, ["vt_conv.exe", "oval.bmp"])
    try:
        console.expect(NAME_PROMPT)
        console.type("x\x03")
        check("console: Ctrl-C ends with 255", console.wait() == STATUS_BREAK,
              f"status {console.status}: {console.text()}")
    finally:
        console.stop()


def place_points(window, name):
    """The nine clicks at the placement of examples/oval.89s."""
    size = window_size(window)
    points = [p for s in SEGMENTS for p in ((s[0], s[1]), (s[2], s[3]))] + [START]
    for number, (x, y) in enumerate(points, 1):
        if not wait_for_title(window, f"click {number} of 9"):
            check(f"{name}: click {number} asked", False, tool("xdotool", "getwindowname", window))
            return False
        click(window, size, x + CURSOR_HALF, y + CURSOR_HALF)
    return True


def break_while_writing(work):
    """Once the nine clicks are made the new track is on its way beside the
    old one: a break then leaves the old track whole and nothing else. (The
    console's close cannot be shown under wine: a pseudo-terminal's hang-up
    kills wine's process with SIGHUP, and with SIGHUP ignored wine's console
    never tells the program.)"""
    name = "break-while-writing"
    folder = program_folder(work, name, True)
    shutil.copy(os.path.join(ROOT, "examples", "oval.89s"), folder)
    before = sorted(os.listdir(folder))
    console = Console(folder, ["vt_conv.exe", "oval.bmp"])
    try:
        console.expect(NAME_PROMPT)
        console.type("oval\r")
        window = find_window("vt_conv: oval.bmp")
        check(f"{name}: window found", window is not None, console.text())
        if window is None or not place_points(window, name):
            return
        check(f"{name}: laps question", console.expect(LAPS_PROMPT), console.text())
        console.type("1\x03")
        check(f"{name}: ^C and 255", console.expect("^C") and console.wait() == STATUS_BREAK,
              f"status {console.status}: {console.text()}")
    finally:
        console.stop()
    check(f"{name}: nothing left behind", sorted(os.listdir(folder)) == before,
          str(sorted(os.listdir(folder))))
    old = open(os.path.join(ROOT, "examples", "oval.89s"), "rb").read()
    check(f"{name}: the old track whole", open(os.path.join(folder, "oval.89s"), "rb").read() == old)


def whole_run(work):
    """The nine clicks and the answers make vt_build's bytes; the picture's
    name is not ASCII and is given with its folder, Windows' way, and the
    window's title names the file alone; the name answered puts the track in
    a folder, Windows' way too; the comment takes an accented letter."""
    folder = program_folder(work, "whole", True)
    picture = "piste-\u00e9t\u00e9.bmp"
    os.makedirs(os.path.join(folder, "pics"))
    os.makedirs(os.path.join(folder, "sub"))
    os.rename(os.path.join(folder, "oval.bmp"), os.path.join(folder, "pics", picture))
    name, laps, angle, comment = "sub\\o", "3", "90", "Tr\u00e8s rapide"
    console = Console(folder, ["vt_conv.exe", "pics\\" + picture])
    try:
        check("whole run: name question", console.expect(NAME_PROMPT), console.text())
        console.type(name + "\r")
        window = find_window("vt_conv: " + picture)
        check("whole run: window found", window is not None, console.text())
        if window is None:
            return
        if not place_points(window, "whole run"):
            return
        for prompt, answer in ((LAPS_PROMPT, laps), (ANGLE_PROMPT, angle),
                               (COMMENT_PROMPT, comment)):
            check(f"whole run: {prompt}", console.expect(prompt), console.text())
            console.type(answer + "\r")
        check("whole run: ends with 0", console.wait() == STATUS_DONE,
              f"status {console.status}: {console.text()}")
    finally:
        console.stop()
    built = native_build(folder, "pics/" + picture, name, laps, angle, comment, "native.89s")
    check("whole run: vt_build", built.returncode == 0, built.stderr)
    written = os.path.join(folder, "sub", "o.89s")
    native = os.path.join(folder, "native.89s")
    same = (os.path.exists(written) and os.path.exists(native) and
            open(written, "rb").read() == open(native, "rb").read())
    check("whole run: the same bytes as vt_build, in sub\\", same,
          subprocess.run(["cmp", "-l", written, native], capture_output=True,
                         text=True).stdout[:300] if os.path.exists(written) else
          "no " + written + ": " + str(os.listdir(folder)))


def native_build(folder, picture, name, laps, angle, comment, output):
    """The native vt_build's track for the placement of examples/oval.89s."""
    segments = "/".join(",".join(str(v) for v in s) for s in SEGMENTS)
    return subprocess.run([os.path.join(NATIVE, "vt_build"), picture, "--segments", segments,
                           "--start", f"{START[0]},{START[1]}", "--name", name, "--laps", laps,
                           "--angle", angle, "--comment", comment, "-o", output],
                          cwd=folder, capture_output=True, text=True)


# The name answered | the status | the rule its file breaks.
REFUSED_NAMES = [
    ("con", 5, device("con.89s", "CON")),
    ("NUL", 5, device("NUL.89s", "NUL")),
    ("aux", 5, device("aux.89s", "AUX")),
    ("com1", 5, device("com1.89s", "COM1")),
    ("lpt9", 5, device("lpt9.89s", "LPT9")),
    ("sub\\prn", 5, device("prn.89s", "PRN")),
    ("a?b", 3, character("a?b.89s", "?")),
    ("a*b", 3, character("a*b.89s", "*")),
    ("a<b", 3, character("a<b.89s", "<")),
    ("a>b", 3, character("a>b.89s", ">")),
    ("a|b", 3, character("a|b.89s", "|")),
    ('a"b', 3, character('a\\"b.89s', '\\"')),
    ("ab:c", 3, character("ab:c.89s", ":")),
    ("sub.\\o", 3, dropped("sub.", "a dot", "sub")),
    ("sub \\o", 3, dropped("sub ", "a blank", "sub")),
]


def refused_names(work):
    """A name whose file Windows refuses is refused as soon as it is
    answered, before the window, by the rule it breaks; nothing is written."""
    folder = program_folder(work, "refused-names", True)
    os.makedirs(os.path.join(folder, "sub"))
    errors = os.path.join(work, "refused-names.err")
    for name, status, rule in REFUSED_NAMES:
        before = sorted(os.listdir(folder)) + sorted(os.listdir(os.path.join(folder, "sub")))
        console = Console(folder, ["vt_conv.exe", "oval.bmp"], errors_to=errors)
        try:
            asked = console.expect(NAME_PROMPT)
            console.type(name + "\r")
            ended = console.wait()
        finally:
            console.stop()
        said = open(errors, encoding="utf-8").read()
        shown = (name + ".89s").replace('"', '\\"')
        line = f'vt_conv: cannot create "{shown}": {rule}: answer another name\n'
        check(f"name {name!r}: refused at once with {status}", asked and ended == status and
              said == line, f"status {ended}: {said!r}, wanted {line!r}")
        check(f"name {name!r}: no window", "Click 1 of 9" not in console.text())
        after = sorted(os.listdir(folder)) + sorted(os.listdir(os.path.join(folder, "sub")))
        check(f"name {name!r}: nothing written", after == before, f"{before} {after}")


# Names Windows takes, in its own forms: each leads on to the window.
ACCEPTED_NAMES = ["Z:sub\\o", "C:\\o", "my f\\o", "sub/o"]


def accepted_names(work):
    """A name in Windows' forms (a drive, a folder with a blank, either
    slash) is taken: the window opens; closed, nothing is written."""
    folder = program_folder(work, "accepted-names", True)
    for sub in ("sub", "my f"):
        os.makedirs(os.path.join(folder, sub))
    errors = os.path.join(work, "accepted-names.err")
    for name in ACCEPTED_NAMES:
        console = Console(folder, ["vt_conv.exe", "oval.bmp"], errors_to=errors)
        try:
            console.expect(NAME_PROMPT)
            console.type(name + "\r")
            window = find_window("vt_conv: oval.bmp")
            check(f"name {name!r}: the window opens", window is not None, console.text())
            if window is not None:
                tool("xdotool", "windowfocus", "--sync", window)
                tool("xdotool", "mousemove", "--window", window, "5", "5", "key", "alt+F4")
            ended = console.wait()
        finally:
            console.stop()
        said = open(errors, encoding="utf-8").read()
        check(f"name {name!r}: taken, and nothing written when the window closes",
              ended == STATUS_BREAK and "cannot create" not in said and said.endswith(
                  "vt_conv: the picture's window was closed: no track file was written\n") and
              sorted(os.listdir(folder)) == sorted(["vt_conv.exe", "DejaVuSans.ttf", "oval.bmp",
                                                    "sub", "my f"]), f"status {ended}: {said!r}")


def no_display(work):
    """Without a display the run ends before the first question, status 1."""
    folder = program_folder(work, "no-display", True)
    environment = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    errors = os.path.join(work, "no-display.err")
    console = Console(folder, ["vt_conv.exe", "oval.bmp"], errors_to=errors,
                      environment=environment)
    try:
        status = console.wait()
    finally:
        console.stop()
    said = open(errors, encoding="utf-8").read()
    check("no display: status 1 before the name question",
          status == 1 and NAME_PROMPT not in console.text() and
          said.startswith("vt_conv: cannot open the picture's window: no desktop to show it on ("),
          f"status {status}: {said!r} {console.text()!r}")


def remake_through_cmd(work):
    """A track that cannot be written after the nine clicks and every answer
    (the old one turned read-only meanwhile) leaves the line that makes it
    again: with the
    vt_build.exe beside vt_conv.exe named by its full path, and picture and
    comment holding what cmd reads as its own, the line run by cmd /c and
    pasted at cmd's prompt makes the very track native vt_build makes."""
    folder = program_folder(work, "remake", True)
    shutil.copy(os.path.join(WINDOWS, "vt_build.exe"), folder)
    shutil.copy(os.path.join(WINDOWS, "tests", "windows", "cmd_line.exe"), folder)
    pictures = os.path.join(folder, "my 100% pics")
    os.makedirs(pictures)
    picture = "a^b & c (1) %OS%.bmp"
    os.rename(os.path.join(folder, "oval.bmp"), os.path.join(pictures, picture))
    old = os.path.join(folder, "oval.89s")
    shutil.copy(os.path.join(ROOT, "examples", "oval.89s"), old)
    name, laps, angle, comment = "oval", "7", "-90", '50% "fast" & fun %OS% ^'
    errors = os.path.join(work, "remake.err")
    console = Console(folder, ["vt_conv.exe", "my 100% pics\\" + picture], errors_to=errors)
    try:
        check("remake: name question", console.expect(NAME_PROMPT), console.text())
        console.type(name + "\r")
        window = find_window("vt_conv: " + picture)
        check("remake: window found", window is not None, console.text())
        if window is None or not place_points(window, "remake"):
            return
        for prompt, answer in ((LAPS_PROMPT, laps), (ANGLE_PROMPT, angle),
                               (COMMENT_PROMPT, comment)):
            check(f"remake: {prompt}", console.expect(prompt), console.text())
            if prompt == COMMENT_PROMPT:
                os.chmod(old, 0o444)
            console.type(answer + "\r")
        check("remake: the track turned read-only refused", console.wait() == 5,
              f"status {console.status}: {console.text()}")
    finally:
        console.stop()
    lead = "vt_conv: to make this track without clicking again: "
    lines = [line[len(lead):] for line in open(errors, encoding="utf-8").read().split("\n")
             if line.startswith(lead)]
    check("remake: the line given", len(lines) == 1, open(errors, encoding="utf-8").read())
    if len(lines) != 1:
        return
    program = "Z:" + os.path.join(folder, "vt_build.exe").replace("/", "\\")
    check("remake: the line names the vt_build.exe beside vt_conv.exe",
          lines[0].startswith(program + " "), lines[0])
    built = native_build(pictures, picture, name, laps, angle, comment,
                         os.path.join(work, "remade-native.89s"))
    check("remake: native vt_build", built.returncode == 0, built.stderr)
    wanted = open(os.path.join(work, "remade-native.89s"), "rb").read()
    os.chmod(old, 0o644)
    with open(os.path.join(folder, "line"), "w", encoding="utf-8") as f:
        f.write(lines[0] + "\n")
    ran = subprocess.run([WINE, "cmd_line.exe", "line"], cwd=folder, capture_output=True)
    check("remake: cmd /c makes the track", ran.returncode == 0 and
          open(old, "rb").read() == wanted, f"{ran.returncode}: {ran.stdout} {ran.stderr}")
    os.remove(old)
    console = Console(folder, ["cmd"])
    try:
        console.expect(">")
        console.type(lines[0] + "\rexit\r")
        console.wait()
    finally:
        console.stop()
    check("remake: pasted at cmd's prompt, it makes the track",
          os.path.exists(old) and open(old, "rb").read() == wanted, console.text()[-500:])


def start_display():
    if os.environ.get("DISPLAY"):
        return None
    for number in range(141, 161):
        if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x1024x24",
                                   "-noreset", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                os.environ["DISPLAY"] = f":{number}"
                return server
            time.sleep(0.1)
        server.kill()
        server.wait()
    sys.exit("vt_conv_under_wine: could not start Xvfb")


def build_probe(work):
    """The console's modes, read by a program of the same console."""
    subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-O1", "-Wall", "-Werror", "-o",
                    os.path.join(WINDOWS, "console_modes.exe"),
                    os.path.join(ROOT, "tests", "windows", "console_modes.c")], check=True)


def main():
    use_wine(WINDOWS)
    server = start_display()
    work = tempfile.mkdtemp()
    try:
        build_probe(work)
        window_case(work, "window", True, False, True)
        window_case(work, "window-no-font", False, False, False)
        window_case(work, "window-system-font", False, True, True)
        console_case(work)
        whole_run(work)
        break_while_writing(work)
        refused_names(work)
        accepted_names(work)
        no_display(work)
        remake_through_cmd(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        stop_wine()
        if server is not None:
            server.kill()
            server.wait()
    sys.exit(summary())


main()
