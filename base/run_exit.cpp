// SPDX-License-Identifier: GPL-2.0-or-later
// The run's one way out, and what it undoes.

#include "base/run_exit.hpp"

#include "base/failure.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Kept in static storage so that a fatal signal's handler can reach them.
char temporaryPath[4096];
volatile std::sig_atomic_t haveTemporary = 0;

char hangUpLine[256];
volatile std::sig_atomic_t hangUpLineLength = 0;

termios savedTerminal{};
volatile std::sig_atomic_t terminalFd = -1;

void RemoveTemporaryFile() {
    if (haveTemporary) {
        haveTemporary = 0;
        unlink(temporaryPath);
    }
}

void OnFatalSignal(int signalNumber) {
    UndoRunEffects();
    if (signalNumber == SIGHUP) {
        [[maybe_unused]] const ssize_t written =
            write(STDERR_FILENO, hangUpLine, static_cast<std::size_t>(hangUpLineLength));
        _exit(kExitBreak);
    }
    std::signal(signalNumber, SIG_DFL);
    raise(signalNumber);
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

void RememberTerminal(int fd, const termios& saved) {
    terminalFd = -1;
    savedTerminal = saved;
    terminalFd = fd;
}

void RestoreTerminal() {
    const int fd = terminalFd;
    if (fd >= 0) {
        terminalFd = -1;
        tcsetattr(fd, TCSAFLUSH, &savedTerminal);
    }
}

void UndoRunEffects() {
    RemoveTemporaryFile();
    RestoreTerminal();
}

void EndRun(int status) {
    UndoRunEffects();
    std::exit(status);
}

void InstallExitSignalHandlers(InterruptSignal interrupt) {
    std::vector<int> fatal = {SIGTERM, SIGHUP, SIGQUIT};
    if (interrupt == InterruptSignal::EndsRun) {
        fatal.push_back(SIGINT);
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnFatalSignal;
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signalNumber : fatal) {
        sigaction(signalNumber, &action, nullptr);
        sigaddset(&handled, signalNumber);
    }
    // A parent may leave these blocked; the run could then not be ended, and
    // would not notice its terminal going away.
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
    // Writes beyond a file-size limit then fail with EFBIG (reported as a full
    // disk) instead of killing the process with the file half-written.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}
