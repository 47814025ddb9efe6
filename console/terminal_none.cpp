// SPDX-License-Identifier: GPL-2.0-or-later
// No terminal at all, as in the web page, whose form takes the answers: the
// console cannot be opened, and what is written to it goes nowhere.

#include "console/terminal.hpp"

#include <cerrno>

const char* const kTerminalName = "the terminal";

Terminal::~Terminal() = default;

bool OpenTerminal(Terminal&, int& sysError) {
    sysError = ENOTTY;
    return false;
}

void OpenTerminalOn(Terminal&, SystemHandle, SystemHandle) {}

TextEncoding TerminalEncoding() {
    return TextEncoding::Utf8;
}

bool WriteTerminal(Terminal&, std::string_view) {
    return true;
}

bool TakeArrivedKeys(Terminal&, std::deque<unsigned char>&) {
    return true;
}

// Nothing can ever be typed: a question asked here finds the terminal gone.
bool WaitForKeys(Terminal&, std::deque<unsigned char>&) {
    return false;
}

void DiscardTypedAhead(Terminal&) {}

bool BreakSignalled() {
    return false;
}

bool TakeResumed() {
    return false;
}

void SuspendProgram() {}
