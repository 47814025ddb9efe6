// SPDX-License-Identifier: GPL-2.0-or-later
// A pipe standing in for the terminal in unit tests: the answers are typed
// ahead into one pipe, and what the console shows is read back from another.
#pragma once

#include "console/line_editor.hpp"
#include "console/number_word.hpp"
#include "console/questions.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

struct FakeTerminal {
    Console console;          // a console on the pipes, unless another is opened on them
    int keys[2] = {-1, -1};   // what the user types
    int screen[2] = {-1, -1}; // what the program shows
    ~FakeTerminal();
};

inline void CloseFakeTerminal(FakeTerminal& terminal) {
    for (int* fd :
         {&terminal.keys[0], &terminal.keys[1], &terminal.screen[0], &terminal.screen[1]}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

inline FakeTerminal::~FakeTerminal() {
    CloseFakeTerminal(*this);
}

// A console on the terminal's pipes, with the typed keys waiting in them.
inline void OpenFakeTerminalOn(FakeTerminal& terminal, Console& console, const std::string& typed) {
    EXPECT_EQ(pipe(terminal.keys), 0);
    EXPECT_EQ(pipe(terminal.screen), 0);
    fcntl(terminal.screen[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(write(terminal.keys[1], typed.data(), typed.size()),
              static_cast<ssize_t>(typed.size()));
    OpenConsoleOn(console, terminal.keys[0], terminal.screen[1]);
}

// The terminal's own console, on its pipes.
inline void OpenFakeTerminal(FakeTerminal& terminal, const std::string& typed) {
    OpenFakeTerminalOn(terminal, terminal.console, typed);
}

inline std::string Screen(const FakeTerminal& terminal) {
    std::string shown;
    char chunk[4096];
    ssize_t n;
    while ((n = read(terminal.screen[0], chunk, sizeof chunk)) > 0) {
        shown.append(chunk, static_cast<std::size_t>(n));
    }
    return shown;
}
