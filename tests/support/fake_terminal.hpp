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
    int keys[2] = {-1, -1};   // what the user types
    int screen[2] = {-1, -1}; // what the program shows
};

inline FakeTerminal OpenFakeTerminal(const std::string& typed) {
    FakeTerminal terminal;
    EXPECT_EQ(pipe(terminal.keys), 0);
    EXPECT_EQ(pipe(terminal.screen), 0);
    fcntl(terminal.screen[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(write(terminal.keys[1], typed.data(), typed.size()),
              static_cast<ssize_t>(typed.size()));
    OpenConsoleOn(terminal.keys[0], terminal.screen[1]);
    return terminal;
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

inline void CloseFakeTerminal(FakeTerminal& terminal) {
    for (int* fd :
         {&terminal.keys[0], &terminal.keys[1], &terminal.screen[0], &terminal.screen[1]}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}
