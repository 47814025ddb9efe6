# SPDX-License-Identifier: GPL-2.0-or-later
# What the tests under wine share (imported by tests/windows/*_under_wine.py):
# the checks and their count, wine's settings, the words of Windows' rules for
# names, Windows' names of this machine's files, a run with its streams in
# files, and a program in a console of its own (a pseudo-terminal, wine's
# console).
import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time

WINE = "/usr/lib/wine/wine64"

counts = {"passed": 0, "failed": 0}


def check(name, ok, detail=""):
    if ok:
        counts["passed"] += 1
    else:
        counts["failed"] += 1
        print(f"FAIL {name}: {detail}")


def summary():
    """The line of counts, and the status the test ends with."""
    print(f"{counts['passed']} passed, {counts['failed']} failed")
    return 0 if counts["failed"] == 0 else 1


def use_wine(windows_build):
    """Wine quiet, without the Mono and Gecko installers, in the build's own
    prefix (made on first use); UTF-8 for the consoles' text."""
    os.environ.setdefault("WINEPREFIX", os.path.join(windows_build, "wine-prefix"))
    os.environ["WINEDEBUG"] = "-all"
    os.environ["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    os.environ["LC_ALL"] = "C.UTF-8"
    if not os.path.isdir(os.environ["WINEPREFIX"]):
        subprocess.run([WINE, "wineboot", "--init"], capture_output=True)


def stop_wine():
    subprocess.run(["/usr/lib/wine/wineserver", "-k"], capture_output=True)


# The words of Windows' rules for names, as the programs say them; a name as
# the programs show it, a quote behind a backslash.
DEVICES = ("Windows, in every folder and with any extension (Windows keeps CON, PRN, AUX, NUL, "
           "COM1 to COM9 and LPT1 to LPT9 for its devices)")


def device(name, device_name):
    return f'the name "{name}" is the device {device_name} on ' + DEVICES


def character(name, c):
    return f'the name "{name}" holds "{c}", and Windows allows none of < > : " | ? * in a name'


def dropped(name, what, kept):
    return f'the name "{name}" ends in {what}, which Windows drops: it would be written as "{kept}"'


def windows_path(path):
    """A path of this machine as wine's programs name it, on drive Z:."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def wine(argv, folder, timeout=60):
    """Runs a Windows program under wine in folder: (status, stdout, stderr),
    the C runtime's CR LF line ends made LF. The streams go to files: through
    pipes, a program that cmd starts keeps the run waiting for seconds."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        run = subprocess.run([WINE] + argv, cwd=folder, stdin=subprocess.DEVNULL, stdout=out,
                             stderr=err, timeout=timeout)
        out.seek(0)
        err.seek(0)
        return (run.returncode, out.read().replace(b"\r\n", b"\n").decode("utf-8", "replace"),
                err.read().replace(b"\r\n", b"\n").decode("utf-8", "replace"))


# Wine draws its console onto the terminal with cursor moves and colours: the
# text is compared with those taken out, and the blanks it shows as moves of
# the cursor to the right put back.
FORWARD = re.compile(rb"\x1b\[(\d*)C")
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r")


class Console:
    """A program run under wine in a pseudo-terminal of its own, wide enough
    that no line wraps; standard error into a file when one is named."""

    def __init__(self, folder, argv, errors_to=None, environment=None):
        self.raw = b""
        self.seen = 0
        self.status = None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            if errors_to is not None:
                os.dup2(os.open(errors_to, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 2)
            os.execve(WINE, [WINE] + argv, environment or os.environ)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 1000, 0, 0))

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.fd], [], [], min(left, 0.05))
            if ready:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    data = b""
                if not data:
                    self.reap(left)
                    return
                self.raw += data
            elif self.status is None:
                self.reap(0)

    def text(self):
        blanks = FORWARD.sub(lambda m: b" " * int(m.group(1) or 1), self.raw)
        return ESCAPES.sub(b"", blanks).decode("utf-8", "replace")

    def expect(self, wanted, seconds=15):
        """Waits until wanted shows after what was expected before."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            found = self.text().find(wanted, self.seen)
            if found >= 0:
                self.seen = found + len(wanted)
                return True
            self.pump(0.1)
        return False

    def type(self, keys):
        os.write(self.fd, keys.encode("utf-8"))

    def has_open(self, name):
        """Whether the program has a file of that name open now."""
        try:
            return any(os.readlink(f"/proc/{self.pid}/fd/{fd}").endswith("/" + name)
                       for fd in os.listdir(f"/proc/{self.pid}/fd"))
        except OSError:
            return False

    def reap(self, seconds):
        end = time.monotonic() + seconds
        while self.status is None:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.status = os.waitstatus_to_exitcode(status)
                return
            if time.monotonic() >= end:
                return
            time.sleep(0.05)

    def wait(self, seconds=20):
        end = time.monotonic() + seconds
        while self.status is None and time.monotonic() < end:
            self.pump(0.2)
            self.reap(0)
        self.pump(0.2)
        return self.status

    def stop(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            self.reap(5)
        os.close(self.fd)
