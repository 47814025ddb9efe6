// SPDX-License-Identifier: GPL-2.0-or-later
// The project's own line editor: an answer line built one key at a time, the
// same on every platform.
#pragma once

#include "base/calculator_text.hpp"
#include "base/track_layout.hpp"

#include <cstddef>
#include <string>

// The line editor, one key at a time. Escape sequences of extended keys are
// consumed whole and never stored. A character is kept only when the
// calculator has it (as a code of 32 to 255, 127 excepted): the answers go
// into the track in the calculator's character set. Ctrl-Z asks for the
// program to be suspended.
// The console's answer line holds as many calculator characters as the
// longest comment; a question may take fewer.
constexpr std::size_t kAnswerLineLimit = kLongestComment;

enum class KeyResult { Continue, LineDone, Break, Suspend };

struct LineEditor {
    std::size_t limit = kAnswerLineLimit; // calculator characters the line takes at most
    std::string line;           // the kept characters, as UTF-8 whatever the terminal sends
    std::size_t characters = 0; // characters in line: each is one calculator character
    TextEncoding encoding = TextEncoding::Utf8; // what the terminal's bytes are
    std::string partial; // the first bytes of a UTF-8 character still being typed
    int escapeState = 0;
    bool lastWasCr = false;
};

// Empties the line, as at the start of an answer.
void ClearLine(LineEditor& editor);
// Feeds one key byte; echo receives what is to be written to the screen.
KeyResult EditLine(LineEditor& editor, unsigned char key, std::string& echo);
