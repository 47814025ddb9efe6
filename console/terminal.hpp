// SPDX-License-Identifier: GPL-2.0-or-later
// The user's terminal, the platform's part of the console: one implementation
// a platform, chosen at link time (terminal_posix.cpp: /dev/tty in raw mode;
// terminal_windows.cpp: the Windows console; terminal_none.cpp: no terminal,
// as in the web page). The line editor and the questions above it are the
// same everywhere.
#pragma once

#include "base/calculator_text.hpp"
#include "base/file_system.hpp"

#include <cstdint>
#include <deque>
#include <string_view>

// The name the terminal is opened by, for messages.
extern const char* const kTerminalName;

// The terminal one console works on: the platform's handles of its input
// and output (one and the same where the platform opens one), and what the
// platform keeps of it between calls. A terminal the console opened itself
// is put back as it was and closed with it; handles given to it stay open.
struct Terminal {
    SystemHandle input = kNoHandle;
    SystemHandle output = kNoHandle;
    bool opened = false; // opened by OpenTerminal, so closed with the terminal
    bool raw = false;    // put into raw mode here, so put back with the terminal
    // The first half of a character that arrives in two key events (UTF-16
    // surrogates, as the Windows console gives them).
    std::uint16_t highSurrogate = 0;

    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    // Defined by the platform's terminal.
    ~Terminal();
};

// Opens the process's own terminal and puts it into raw mode for the whole
// run; false (with the system's error) when the process has no terminal or
// cannot open it. Installs the handlers of the break request, of suspension
// and of the signals that end the run.
bool OpenTerminal(Terminal& terminal, int& sysError);
// Uses the given handles as the terminal, as tests do with a pipe or a
// pseudo-terminal; raw mode is set only when input is a terminal.
void OpenTerminalOn(Terminal& terminal, SystemHandle input, SystemHandle output);

// What the terminal's key bytes are, and what it shows.
TextEncoding TerminalEncoding();

// Writes all of text; false when the terminal has gone away.
bool WriteTerminal(Terminal& terminal, std::string_view text);
// Adds the keys that have arrived to keys, without waiting; false when the
// terminal has gone away.
bool TakeArrivedKeys(Terminal& terminal, std::deque<unsigned char>& keys);
// Waits for keys and adds them; returns early, with none added, when a signal
// comes. False when the terminal has gone away.
bool WaitForKeys(Terminal& terminal, std::deque<unsigned char>& keys);
// Drops keys typed ahead that the terminal still holds, as a break does.
void DiscardTypedAhead(Terminal& terminal);

// True once a break was requested by a signal (SIGINT, or Ctrl-C sent to the
// console) since the terminal was opened.
bool BreakSignalled();
// True once after the program went on from a stop: the screen then needs the
// question drawn again.
bool TakeResumed();
// Stops the program as the terminal's own Ctrl-Z would, where the platform
// can; returns when it goes on.
void SuspendProgram();
