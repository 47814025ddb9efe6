// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal on POSIX systems: /dev/tty in raw mode for the whole run, the
// break request from SIGINT, and suspension (SIGTSTP, SIGCONT) that puts the
// terminal back for the shell and into raw mode again afterwards.

#include "console/terminal.hpp"

#include "base/run_exit.hpp"
#include "base/run_exit_posix.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

const char* const kTerminalName = "/dev/tty"; // the process's own terminal

namespace {

// The signals' flags, in static storage where their handlers may set them.
volatile std::sig_atomic_t breakSignalled = 0;
// Set when the program goes on after a stop: the question is drawn again.
volatile std::sig_atomic_t resumed = 0;

void OnBreakSignal(int) {
    breakSignalled = 1;
}

// Suspension: the terminal goes back to the shell's modes before the program
// stops, and into raw mode again when it goes on; the run's exit path keeps
// both. Only async-signal-safe calls.
void OnSuspendOrResume(int signalNumber) {
    const int savedErrno = errno;
    if (signalNumber == SIGTSTP) {
        SetRememberedTerminalModes(false);
        // Stops here, by the signal's own action, until SIGCONT. In a process
        // group without a shell to continue it the system discards the stop.
        struct sigaction stop {};
        sigemptyset(&stop.sa_mask);
        stop.sa_handler = SIG_DFL;
        struct sigaction ours {};
        sigaction(SIGTSTP, &stop, &ours);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGTSTP);
        raise(SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        sigaction(SIGTSTP, &ours, nullptr);
    } else {
        resumed = 1; // SIGCONT: after this stop, or one by SIGSTOP
    }
    SetRememberedTerminalModes(true);
    errno = savedErrno;
}

// A break request is the console's: SIGINT only sets a flag, which the next
// console read or write acts on. So is suspension (SIGTSTP, and Ctrl-Z at a
// question) and going on after it (SIGCONT). The fatal signals are the exit path's.
void InstallSignalHandlers() {
    InstallExitSignalHandlers(InterruptSignal::BreakRequest);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read must see the break or the resumption
    action.sa_handler = OnBreakSignal;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = OnSuspendOrResume;
    sigaction(SIGTSTP, &action, nullptr);
    sigaction(SIGCONT, &action, nullptr);
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signalNumber : {SIGINT, SIGTSTP, SIGCONT}) {
        sigaddset(&handled, signalNumber);
    }
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

void MakeRaw(Terminal& terminal) {
    const int fd = static_cast<int>(terminal.input);
    termios saved{};
    if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
        return;
    }
    termios raw = saved;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW: keys typed before the program started stay and answer the
    // first question, as on a keyboard with type-ahead.
    if (tcsetattr(fd, TCSANOW, &raw) == 0) {
        terminal.raw = true;
        RememberTerminal(fd, saved, raw);
    }
}

int ReadFd(const Terminal& terminal) {
    return static_cast<int>(terminal.input);
}

} // namespace

// The terminal's modes go back as they were before its descriptor closes,
// so that the shell gets its terminal as it gave it, however the run ends.
Terminal::~Terminal() {
    if (raw) {
        RestoreTerminal();
    }
    if (opened) {
        close(static_cast<int>(input));
    }
}

bool OpenTerminal(Terminal& terminal, int& sysError) {
    InstallSignalHandlers();
    const int fd = open(kTerminalName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        sysError = errno;
        return false;
    }
    terminal.input = fd;
    terminal.output = fd;
    terminal.opened = true;
    MakeRaw(terminal);
    return true;
}

void OpenTerminalOn(Terminal& terminal, SystemHandle input, SystemHandle output) {
    terminal.input = input;
    terminal.output = output;
    breakSignalled = 0;
    MakeRaw(terminal);
}

// The locale says, as it does for every other program in the terminal.
TextEncoding TerminalEncoding() {
    return LocaleTextEncoding();
}

bool WriteTerminal(Terminal& terminal, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n =
            write(static_cast<int>(terminal.output), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// What one read of the terminal gave.
enum class KeysRead { Arrived, Interrupted, TerminalGone };

KeysRead ReadKeys(const Terminal& terminal, std::deque<unsigned char>& keys) {
    unsigned char arrived[256];
    const ssize_t got = read(ReadFd(terminal), arrived, sizeof arrived);
    if (got < 0 && errno == EINTR) {
        return KeysRead::Interrupted;
    }
    if (got <= 0) {
        return KeysRead::TerminalGone;
    }
    keys.insert(keys.end(), arrived, arrived + got);
    return KeysRead::Arrived;
}

} // namespace

bool TakeArrivedKeys(Terminal& terminal, std::deque<unsigned char>& keys) {
    for (;;) {
        pollfd ready{ReadFd(terminal), POLLIN, 0};
        const int n = poll(&ready, 1, 0);
        if (n <= 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            return true;
        }
        const KeysRead read = ReadKeys(terminal, keys);
        if (read != KeysRead::Arrived) {
            return read == KeysRead::Interrupted;
        }
    }
}

bool WaitForKeys(Terminal& terminal, std::deque<unsigned char>& keys) {
    return ReadKeys(terminal, keys) != KeysRead::TerminalGone;
}

void DiscardTypedAhead(Terminal& terminal) {
    if (terminal.raw) {
        tcflush(ReadFd(terminal), TCIFLUSH);
    }
}

bool BreakSignalled() {
    return breakSignalled != 0;
}

bool TakeResumed() {
    if (!resumed) {
        return false;
    }
    resumed = 0;
    return true;
}

void SuspendProgram() {
    raise(SIGTSTP); // suspends as the terminal's own Ctrl-Z would
}
