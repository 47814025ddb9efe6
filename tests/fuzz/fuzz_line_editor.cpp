// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the answer line's editor fed any key bytes.
//
// The line never holds more than 126 characters, a control byte or DEL; only
// Ctrl-C breaks, only a line end ends the line; a typed character outside an
// escape sequence is kept while there is room; and the echo, played on a model
// of a UTF-8 terminal, always shows exactly the line.

#include "console/console.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kReturn = 0x0D;
constexpr unsigned char kDelete = 0x7F;
constexpr std::string_view kErase = "\b \b";
constexpr std::string_view kLineEnd = "\r\n";

[[noreturn]] void Fail(const char* what, const std::string& line, const std::string& echo) {
    std::fprintf(stderr, "fuzz_line_editor: %s\n  line (%zu bytes):", what, line.size());
    for (const char c : line) {
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
    }
    std::fprintf(stderr, "\n  echo of the last key:");
    for (const char c : echo) {
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == kDelete;
}

// Continuation bytes a UTF-8 lead byte announces; 0 for any other byte.
std::size_t AnnouncedContinuations(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) {
        return 1;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        return 2;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        return 3;
    }
    return 0;
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The terminal's cells from the left: a whole UTF-8 sequence takes one cell,
// and so does every byte that is not part of one.
std::size_t CellLengthAt(const std::string& text, std::size_t at) {
    const std::size_t continuations = AnnouncedContinuations(static_cast<unsigned char>(text[at]));
    if (continuations == 0 || at + continuations >= text.size()) {
        return 1;
    }
    for (std::size_t i = 1; i <= continuations; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) {
            return 1;
        }
    }
    return continuations + 1;
}

std::size_t LastCellLength(const std::string& text) {
    std::size_t at = 0;
    std::size_t last = 0;
    while (at < text.size()) {
        last = CellLengthAt(text, at);
        at += last;
    }
    return last;
}

// What the terminal shows behind the prompt after the echo. False when the
// echo ends the line.
bool PlayEcho(std::string& screen, const std::string& echo, const std::string& line) {
    std::size_t at = 0;
    while (at < echo.size()) {
        const std::string_view rest = std::string_view(echo).substr(at);
        if (rest.substr(0, kErase.size()) == kErase) {
            if (screen.empty()) {
                Fail("the echo erases into the prompt", line, echo);
            }
            screen.erase(screen.size() - LastCellLength(screen));
            at += kErase.size();
        } else if (rest.substr(0, kLineEnd.size()) == kLineEnd) {
            if (rest.size() != kLineEnd.size()) {
                Fail("the echo goes on behind the line end", line, echo);
            }
            return false;
        } else if (IsControl(static_cast<unsigned char>(rest[0]))) {
            Fail("the echo holds a control byte of its own", line, echo);
        } else {
            screen.push_back(rest[0]);
            ++at;
        }
    }
    return true;
}

void CheckLine(const std::string& line, const std::string& echo) {
    if (line.size() > kAnswerLineLimit) {
        Fail("the line holds more than 126 characters", line, echo);
    }
    for (const char c : line) {
        if (IsControl(static_cast<unsigned char>(c))) {
            Fail("the line holds a control byte or DEL", line, echo);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineEditor editor;
    std::string screen;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char key = data[i];
        const std::string before = editor.line;
        const bool inEscape = editor.escapeState != 0;
        std::string echo;
        const KeyResult result = EditLine(editor, key, echo);

        if ((result == KeyResult::Break) != (key == kCtrlC)) {
            Fail("a break request that is not Ctrl-C, or Ctrl-C that is none", editor.line, echo);
        }
        if (result == KeyResult::Break) {
            if (!echo.empty()) {
                Fail("a break request echoes", editor.line, echo);
            }
            // The run would end here; the next keys start a new run.
            editor = LineEditor{};
            screen.clear();
            continue;
        }
        if (result == KeyResult::LineDone && key != kReturn && key != kLineFeed) {
            Fail("a line ended by a key that is no line end", editor.line, echo);
        }
        if (key == kReturn && result != KeyResult::LineDone) {
            Fail("Enter did not end the line", editor.line, echo);
        }
        CheckLine(editor.line, echo);
        if (!IsControl(key) && !inEscape) {
            const std::string kept =
                before.size() < kAnswerLineLimit ? before + static_cast<char>(key) : before;
            if (editor.line != kept) {
                Fail("a typed character is not kept as typed", editor.line, echo);
            }
        }
        if (!IsControl(key) && inEscape && editor.line != before) {
            Fail("a key of an escape sequence changed the line", editor.line, echo);
        }

        const bool lineGoesOn = PlayEcho(screen, echo, editor.line);
        if (lineGoesOn == (result == KeyResult::LineDone)) {
            Fail("the echo's line end does not match the line's end", editor.line, echo);
        }
        if (screen != editor.line) {
            Fail("the screen does not show the line", editor.line, echo);
        }
        if (result == KeyResult::LineDone) {
            // As the console does before the next answer.
            editor.line.clear();
            screen.clear();
        }
    }
    return 0;
}
