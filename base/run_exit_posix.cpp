// SPDX-License-Identifier: GPL-2.0-or-later
// What the run's end undoes on POSIX systems, and the signals that end a
// run: each removes the unfinished file and restores the terminal first.

#include "base/run_exit_posix.hpp"
#include "base/run_exit.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Kept in static storage so that a fatal signal's handler can reach them.
char temporaryPath[4096];
volatile std::sig_atomic_t haveTemporary = 0;

char hangUpLine[4096]; // room for the hang-up line and the one that follows it
volatile std::sig_atomic_t hangUpLineLength = 0;

// The signals whose handler ends the run, and the mask from before they were held.
sigset_t endingSignals;
sigset_t maskBeforeHolding;

termios savedTerminal{};
termios rawTerminal{};

volatile std::sig_atomic_t terminalFd = -1;

void RemoveTemporaryFile() {
    if (haveTemporary) {
        haveTemporary = 0;
        unlink(temporaryPath);
    }
}

// Every catchable signal whose default action ends the process, but SIGINT
// (the console's break request, where there is a console) and the two that
// are ignored so that their writes fail as errors instead (SIGPIPE, SIGXFSZ);
// the real-time signals too.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
};

// A stack of its own for the handler, so that a fault from an overflowed
// stack can still be handled.
alignas(16) char signalStack[64 * 1024];

// Only async-signal-safe calls: this may run on a fault, in the middle of
// anything. The run ends by the same signal, so that the parent sees which;
// a hang-up ends it like a break request.
void OnFatalSignal(int signalNumber) {
    UndoRunEffects();
    if (signalNumber == SIGHUP) {
        [[maybe_unused]] const ssize_t written =
            write(STDERR_FILENO, hangUpLine, static_cast<std::size_t>(hangUpLineLength));
        _exit(kStatusBreak);
    }
    struct sigaction usual {};
    sigemptyset(&usual.sa_mask);
    usual.sa_handler = SIG_DFL;
    sigaction(signalNumber, &usual, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    raise(signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void HandleEndingSignal(int signalNumber, sigset_t& handled) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigaction(signalNumber, &action, nullptr);
    sigaddset(&handled, signalNumber);
}

} // namespace

void SetHangUpLine(std::string_view line) {
    hangUpLineLength = 0;
    const std::size_t length = std::min(line.size(), sizeof hangUpLine);
    std::memcpy(hangUpLine, line.data(), length);
    hangUpLineLength = static_cast<std::sig_atomic_t>(length);
}

void RememberTemporaryFile(const char* path) {
    haveTemporary = 0;
    std::strncpy(temporaryPath, path, sizeof temporaryPath - 1);
    temporaryPath[sizeof temporaryPath - 1] = '\0';
    haveTemporary = 1;
}

void ForgetTemporaryFile() {
    haveTemporary = 0;
}

int RemoveTemporaryFileNow(std::string& name) {
    // Held, so that a signal's handler meanwhile neither removes it too nor misses it.
    HoldEndingSignals();
    int error = 0;
    if (haveTemporary) {
        name = temporaryPath;
        error = unlink(temporaryPath) == 0 || errno == ENOENT ? 0 : errno;
        haveTemporary = 0;
    }
    ReleaseEndingSignals();
    return error;
}

void RememberTerminal(int fd, const termios& saved, const termios& raw) {
    terminalFd = -1;
    savedTerminal = saved;
    rawTerminal = raw;
    std::atomic_signal_fence(std::memory_order_release);
    terminalFd = fd;
}

void SetRememberedTerminalModes(bool raw) {
    const int fd = terminalFd;
    if (fd >= 0) {
        tcsetattr(fd, TCSANOW, raw ? &rawTerminal : &savedTerminal);
    }
}

void RestoreTerminal() {
    const int fd = terminalFd;
    if (fd >= 0) {
        terminalFd = -1;
        tcsetattr(fd, TCSAFLUSH, &savedTerminal);
    }
}

void HoldEndingSignals() {
    sigprocmask(SIG_BLOCK, &endingSignals, &maskBeforeHolding);
}

void ReleaseEndingSignals() {
    sigprocmask(SIG_SETMASK, &maskBeforeHolding, nullptr);
}

void UndoRunEffects() {
    RemoveTemporaryFile();
    RestoreTerminal();
}

void InstallExitSignalHandlers(InterruptSignal interrupt) {
    stack_t alternate{};
    alternate.ss_sp = signalStack;
    alternate.ss_size = sizeof signalStack;
    sigaltstack(&alternate, nullptr);
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signalNumber : kEndingSignals) {
        HandleEndingSignal(signalNumber, handled);
    }
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        HandleEndingSignal(signalNumber, handled);
    }
    if (interrupt == InterruptSignal::EndsRun) {
        HandleEndingSignal(SIGINT, handled);
    }
    endingSignals = handled;
    // A parent may leave these blocked; the run could then not be ended, and
    // would not notice its terminal going away.
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
    // Writes beyond a file-size limit then fail with EFBIG (reported as a full
    // disk) instead of killing the process with the file half-written.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}
