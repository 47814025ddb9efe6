// SPDX-License-Identifier: GPL-2.0-or-later
// What the run's end undoes on Windows, and the console's control events that
// end a run. The system calls the control handler on a thread of its own, so
// the unfinished file is guarded by a lock rather than by held signals: the
// handler takes it before removing the file, and the creation of a file
// holds it until the file is remembered.

#include "base/run_exit_windows.hpp"
#include "base/file_system.hpp"
#include "base/run_exit.hpp"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Kept in static storage so that the control handler can reach them.
wchar_t temporaryPath[4096];
volatile LONG haveTemporary = 0;

char hangUpLine[4096]; // room for the hang-up line and the one that follows it
volatile LONG hangUpLineLength = 0;

HANDLE consoleInput = INVALID_HANDLE_VALUE;
HANDLE consoleOutput = INVALID_HANDLE_VALUE;
DWORD savedInputMode = 0;
DWORD savedOutputMode = 0;
volatile LONG haveConsoleModes = 0;

volatile LONG breakArrived = 0;
// Set with breakArrived, so that a wait for keys also wakes up on a break:
// Ctrl-Break, and a Ctrl-C that the console turns into an event rather than a
// key (as wine's console does whatever the input mode).
HANDLE breakEvent = nullptr;
InterruptSignal interruptAction = InterruptSignal::BreakRequest;

CRITICAL_SECTION effectsLock;
INIT_ONCE lockReady = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK MakeLock(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&effectsLock);
    return TRUE;
}

CRITICAL_SECTION& EffectsLock() {
    InitOnceExecuteOnce(&lockReady, MakeLock, nullptr, nullptr);
    return effectsLock;
}

void RemoveTemporaryFile() {
    if (InterlockedExchange(&haveTemporary, 0) != 0) {
        DeleteFileW(temporaryPath);
    }
}

// The console's events: Ctrl-C ends a program without a console at once (as
// SIGINT does on Linux) and is a break request for one with its console;
// Ctrl-Break is a break request; closing the console, logging off and
// shutting down end the run like a hang-up.
BOOL WINAPI OnConsoleControl(DWORD event) {
    if ((event == CTRL_C_EVENT && interruptAction == InterruptSignal::BreakRequest) ||
        event == CTRL_BREAK_EVENT) {
        InterlockedExchange(&breakArrived, 1);
        if (breakEvent != nullptr) {
            SetEvent(breakEvent);
        }
        if (interruptAction == InterruptSignal::BreakRequest) {
            return TRUE;
        }
    }
    EnterCriticalSection(&EffectsLock());
    UndoRunEffects();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        return FALSE; // the system's own handler ends the process, as Ctrl-C does
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), hangUpLine, static_cast<DWORD>(hangUpLineLength),
              &written, nullptr);
    ExitProcess(kStatusBreak);
}

} // namespace

void SetHangUpLine(std::string_view line) {
    const std::size_t length = std::min(line.size(), sizeof hangUpLine);
    std::memcpy(hangUpLine, line.data(), length);
    hangUpLineLength = static_cast<LONG>(length);
}

void RememberTemporaryFile(const char* path) {
    InterlockedExchange(&haveTemporary, 0);
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, path, -1, temporaryPath,
                            static_cast<int>(sizeof temporaryPath / sizeof(wchar_t)));
    InterlockedExchange(&haveTemporary, length > 0 ? 1 : 0);
}

void ForgetTemporaryFile() {
    InterlockedExchange(&haveTemporary, 0);
}

int RemoveTemporaryFileNow(std::string& name) {
    // Under the lock, so that the control handler neither removes it too nor misses it.
    HoldEndingSignals();
    int error = 0;
    if (haveTemporary != 0) {
        char path[3 * sizeof temporaryPath / sizeof(wchar_t)];
        if (WideCharToMultiByte(CP_UTF8, 0, temporaryPath, -1, path, sizeof path, nullptr,
                                nullptr) > 0) {
            name = path;
            error = RemoveFile(name);
            error = error == ENOENT ? 0 : error;
        }
        InterlockedExchange(&haveTemporary, 0);
    }
    ReleaseEndingSignals();
    return error;
}

void RememberConsoleModes(HANDLE input, DWORD inputMode, HANDLE output, DWORD outputMode) {
    InterlockedExchange(&haveConsoleModes, 0);
    consoleInput = input;
    consoleOutput = output;
    savedInputMode = inputMode;
    savedOutputMode = outputMode;
    InterlockedExchange(&haveConsoleModes, 1);
}

bool ConsoleBreakArrived() {
    return breakArrived != 0;
}

HANDLE ConsoleBreakEvent() {
    return breakEvent;
}

void RestoreTerminal() {
    if (InterlockedExchange(&haveConsoleModes, 0) != 0) {
        SetConsoleMode(consoleInput, savedInputMode);
        SetConsoleMode(consoleOutput, savedOutputMode);
    }
}

void HoldEndingSignals() {
    EnterCriticalSection(&EffectsLock());
}

void ReleaseEndingSignals() {
    LeaveCriticalSection(&EffectsLock());
}

void UndoRunEffects() {
    RemoveTemporaryFile();
    RestoreTerminal();
}

void InstallExitSignalHandlers(InterruptSignal interrupt) {
    interruptAction = interrupt;
    EffectsLock();
    if (breakEvent == nullptr) {
        breakEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}
