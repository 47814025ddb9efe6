// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the answer line's editor fed any key bytes.
//
// The line is always UTF-8 of at most 126 characters, each one the calculator
// stores (so no control byte or DEL); only Ctrl-C breaks, only a line end ends
// the line; a printable ASCII key outside an escape sequence is kept while
// there is room, and any other key adds at most the one character it
// completes; and the echo, played on a model of the terminal (UTF-8, or
// Latin-1 as the first input byte chooses), always shows exactly the line.

#include "base/calculator_text.hpp"
#include "console/line_editor.hpp"
#include "console/number_word.hpp"
#include "console/questions.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr unsigned char kCtrlC = 0x03;
constexpr char kBell = 0x07; // rung for a character not taken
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

// What the terminal shows behind the prompt after the echo: an erase takes
// back the last cell, a whole UTF-8 sequence on a UTF-8 terminal, one byte on a
// Latin-1 one. False when the echo ends the line.
bool PlayEcho(std::string& screen, const std::string& echo, const std::string& line,
              TextEncoding encoding) {
    std::size_t at = 0;
    while (at < echo.size()) {
        const std::string_view rest = std::string_view(echo).substr(at);
        if (rest.substr(0, kErase.size()) == kErase) {
            if (screen.empty()) {
                Fail("the echo erases into the prompt", line, echo);
            }
            screen.erase(screen.size() -
                         (encoding == TextEncoding::Utf8 ? LastCellLength(screen) : 1));
            at += kErase.size();
        } else if (rest.substr(0, kLineEnd.size()) == kLineEnd) {
            if (rest.size() != kLineEnd.size()) {
                Fail("the echo goes on behind the line end", line, echo);
            }
            return false;
        } else if (rest[0] == kBell) {
            ++at; // the bell shows nothing on the screen
        } else if (IsControl(static_cast<unsigned char>(rest[0]))) {
            Fail("the echo holds a control byte of its own", line, echo);
        } else {
            screen.push_back(rest[0]);
            ++at;
        }
    }
    return true;
}

void CheckLine(const LineEditor& editor, const std::string& echo) {
    const std::string& line = editor.line;
    std::size_t at = 0;
    std::size_t characters = 0;
    while (at < line.size()) {
        char32_t character = 0;
        if (!NextUtf8Character(line, at, character)) {
            Fail("the line is not UTF-8", line, echo);
        }
        unsigned char code = 0;
        if (CalculatorCodeOf(character, code) != CalculatorCharacter::Stored) {
            Fail("the line holds a character the calculator does not store", line, echo);
        }
        ++characters;
    }
    if (characters > kAnswerLineLimit) {
        Fail("the line holds more than 126 characters", line, echo);
    }
    if (characters != editor.characters) {
        Fail("the editor counts its characters wrong", line, echo);
    }
}

// True when line is before and at most one more whole character.
bool GrewByAtMostOneCharacter(const std::string& before, const std::string& line) {
    if (line == before) {
        return true;
    }
    if (line.compare(0, before.size(), before) != 0) {
        return false;
    }
    std::size_t at = before.size();
    char32_t character = 0;
    return NextUtf8Character(line, at, character) && at == line.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const TextEncoding encoding = (data[0] & 1) != 0 ? TextEncoding::Latin1 : TextEncoding::Utf8;
    LineEditor editor;
    editor.encoding = encoding;
    std::string screen;
    for (std::size_t i = 1; i < size; ++i) {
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
            editor.encoding = encoding;
            screen.clear();
            continue;
        }
        if (result == KeyResult::LineDone && key != kReturn && key != kLineFeed) {
            Fail("a line ended by a key that is no line end", editor.line, echo);
        }
        if (key == kReturn && result != KeyResult::LineDone) {
            Fail("Enter did not end the line", editor.line, echo);
        }
        CheckLine(editor, echo);
        const bool printableAscii = key >= 0x20 && key < kDelete;
        if (printableAscii && !inEscape) {
            const std::size_t characters = editor.characters - (editor.line != before ? 1 : 0);
            const std::string kept =
                characters < kAnswerLineLimit ? before + static_cast<char>(key) : before;
            if (editor.line != kept) {
                Fail("a typed character is not kept as typed", editor.line, echo);
            }
        }
        if (!IsControl(key) && !GrewByAtMostOneCharacter(before, editor.line)) {
            Fail("a key added more than the one character it completes", editor.line, echo);
        }
        if (!IsControl(key) && inEscape && editor.line != before) {
            Fail("a key of an escape sequence changed the line", editor.line, echo);
        }

        // The bell says a character was not taken: it never rings for one that was.
        if (echo.find(kBell) != std::string::npos && editor.line != before) {
            Fail("the bell rang for a character that was taken", editor.line, echo);
        }
        const bool lineGoesOn = PlayEcho(screen, echo, editor.line, encoding);
        if (lineGoesOn == (result == KeyResult::LineDone)) {
            Fail("the echo's line end does not match the line's end", editor.line, echo);
        }
        if (TextAsUtf8(screen, encoding) != editor.line) {
            Fail("the screen does not show the line", editor.line, echo);
        }
        if (result == KeyResult::LineDone) {
            // As the console does before the next answer.
            ClearLine(editor);
            screen.clear();
        }
    }
    return 0;
}
