// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal on Windows: the console itself (CONIN$ and CONOUT$), with
// virtual-terminal input and output, so that keys arrive as the same bytes a
// POSIX terminal sends (Ctrl-C as 0x03, arrows as escape sequences) and the
// shared line editor reads them alike. Keys come from the console's UTF-16 as
// UTF-8; text goes to it as UTF-16.

#include "console/terminal.hpp"

#include "base/run_exit.hpp"
#include "base/run_exit_windows.hpp"

#include <windows.h>

#include <cerrno>
#include <string>

const char* const kTerminalName = "CONIN$";

namespace {

HANDLE InputOf(const Terminal& terminal) {
    return reinterpret_cast<HANDLE>(terminal.input);
}

HANDLE OutputOf(const Terminal& terminal) {
    return reinterpret_cast<HANDLE>(terminal.output);
}

void AppendUtf8Of(std::deque<unsigned char>& keys, char32_t c) {
    std::string bytes;
    AppendUtf8(bytes, c);
    keys.insert(keys.end(), bytes.begin(), bytes.end());
}

// The characters of one key event, as UTF-8 bytes.
void TakeKeyEvent(Terminal& terminal, const KEY_EVENT_RECORD& key,
                  std::deque<unsigned char>& keys) {
    const wchar_t unit = key.uChar.UnicodeChar;
    if (!key.bKeyDown || unit == 0) {
        return;
    }
    for (WORD i = 0; i < (key.wRepeatCount > 0 ? key.wRepeatCount : 1); ++i) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            terminal.highSurrogate = static_cast<std::uint16_t>(unit);
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (terminal.highSurrogate != 0) {
                AppendUtf8Of(keys, 0x10000 + ((char32_t{terminal.highSurrogate} - 0xD800) << 10) +
                                       (char32_t{unit} - 0xDC00));
            }
            terminal.highSurrogate = 0;
            continue;
        }
        terminal.highSurrogate = 0;
        AppendUtf8Of(keys, unit);
    }
}

} // namespace

// The console's modes go back as they were before its handles close.
Terminal::~Terminal() {
    if (raw) {
        RestoreTerminal();
    }
    if (opened) {
        for (const HANDLE handle : {InputOf(*this), OutputOf(*this)}) {
            if (handle != INVALID_HANDLE_VALUE) {
                CloseHandle(handle);
            }
        }
    }
}

bool OpenTerminal(Terminal& terminal, int& sysError) {
    InstallExitSignalHandlers(InterruptSignal::BreakRequest);
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    terminal.input = reinterpret_cast<SystemHandle>(input);
    terminal.output = reinterpret_cast<SystemHandle>(output);
    terminal.opened = true;
    DWORD inputMode = 0;
    DWORD outputMode = 0;
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE ||
        !GetConsoleMode(input, &inputMode) || !GetConsoleMode(output, &outputMode)) {
        sysError = ENOTTY;
        return false;
    }
    RememberConsoleModes(input, inputMode, output, outputMode);
    terminal.raw = true;
    // Raw input: no line editing, no echo, Ctrl-C as a key.
    SetConsoleMode(input, ENABLE_VIRTUAL_TERMINAL_INPUT);
    SetConsoleMode(output, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                               DISABLE_NEWLINE_AUTO_RETURN);
    return true;
}

void OpenTerminalOn(Terminal& terminal, SystemHandle input, SystemHandle output) {
    terminal.input = input;
    terminal.output = output;
}

TextEncoding TerminalEncoding() {
    return TextEncoding::Utf8;
}

bool WriteTerminal(Terminal& terminal, std::string_view text) {
    if (text.empty()) {
        return true;
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    std::size_t done = 0;
    while (done < wide.size()) {
        DWORD written = 0;
        if (!WriteConsoleW(OutputOf(terminal), wide.data() + done,
                           static_cast<DWORD>(wide.size() - done), &written, nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool TakeArrivedKeys(Terminal& terminal, std::deque<unsigned char>& keys) {
    for (;;) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(InputOf(terminal), &waiting)) {
            return false;
        }
        if (waiting == 0) {
            return true;
        }
        INPUT_RECORD records[64];
        DWORD read = 0;
        if (!ReadConsoleInputW(InputOf(terminal), records, 64, &read)) {
            return false;
        }
        for (DWORD i = 0; i < read; ++i) {
            if (records[i].EventType == KEY_EVENT) {
                TakeKeyEvent(terminal, records[i].Event.KeyEvent, keys);
            }
        }
    }
}

bool WaitForKeys(Terminal& terminal, std::deque<unsigned char>& keys) {
    const std::size_t before = keys.size();
    while (keys.size() == before) {
        // A break that the console sends as an event, not as a key, ends the wait too.
        const HANDLE waits[2] = {InputOf(terminal), ConsoleBreakEvent()};
        const DWORD count = waits[1] != nullptr ? 2 : 1;
        const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0 + 1) {
            return true; // a break to act on
        }
        if (woke != WAIT_OBJECT_0) {
            return false;
        }
        if (!TakeArrivedKeys(terminal, keys)) {
            return false;
        }
        if (ConsoleBreakArrived()) {
            return true; // a break to act on
        }
    }
    return true;
}

void DiscardTypedAhead(Terminal& terminal) {
    FlushConsoleInputBuffer(InputOf(terminal));
}

bool BreakSignalled() {
    return ConsoleBreakArrived();
}

// Windows has no job control: nothing to go on from.
bool TakeResumed() {
    return false;
}

void SuspendProgram() {}
