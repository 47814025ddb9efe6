// SPDX-License-Identifier: GPL-2.0-or-later
// What the run's end undoes on Windows, and the console's control events that
// end a run. The system calls the control handler on a thread of its own, so
// the unfinished file is guarded by a lock rather than by held signals: the
// handler takes it before removing the file, and the creation of a file
// holds it until the file is remembered.

#include "base/run_exit_windows.hpp"
#include "base/file_system.hpp"
#include "base/file_windows.hpp"
#include "base/run_exit.hpp"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Kept in static storage so that the control handler can reach them: the
// unfinished file in the system's form (up to its longest path), and as it
// was named, for the message that it is left behind.
wchar_t temporaryPath[32768];
char temporaryName[3 * sizeof temporaryPath / sizeof(wchar_t)];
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

// "^C" and a line end on the console, as a break shows there.
void ShowBreak() {
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteConsoleW(console, L"^C\r\n", 4, &written, nullptr);
        CloseHandle(console);
    }
}

// The console's events: Ctrl-C ends a program without a console at once (as
// SIGINT does on Linux) and is a break request for one with its console;
// Ctrl-Break is a break request; closing the console, logging off and
// shutting down end the run like a hang-up. A run ended here ends with the
// break's status: the system's own handler would end it with a status of its
// own, which under wine is 0, as if the run had succeeded.
BOOL WINAPI OnConsoleControl(DWORD event) {
    const bool isBreak = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (isBreak) {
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
    if (isBreak) {
        ShowBreak();
    } else {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), hangUpLine, static_cast<DWORD>(hangUpLineLength),
                  &written, nullptr);
    }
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
    const std::wstring system = SystemPath(path);
    const std::size_t room = sizeof temporaryPath / sizeof(wchar_t);
    if (system.empty() || system.size() >= room) {
        return;
    }
    std::memcpy(temporaryPath, system.c_str(), (system.size() + 1) * sizeof(wchar_t));
    std::strncpy(temporaryName, path, sizeof temporaryName - 1);
    temporaryName[sizeof temporaryName - 1] = '\0';
    InterlockedExchange(&haveTemporary, 1);
}

void ForgetTemporaryFile() {
    InterlockedExchange(&haveTemporary, 0);
}

int RemoveTemporaryFileNow(std::string& name) {
    // Under the lock, so that the control handler neither removes it too nor misses it.
    HoldEndingSignals();
    int error = 0;
    if (haveTemporary != 0) {
        name = temporaryName;
        error = RemoveFile(Utf8Of(temporaryPath));
        error = error == ENOENT ? 0 : error;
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
