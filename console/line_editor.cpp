// SPDX-License-Identifier: GPL-2.0-or-later
// The line editor.

#include "console/line_editor.hpp"

namespace {

constexpr unsigned char kCtrlC = 0x03;
constexpr char kBell = 0x07;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kReturn = 0x0D;
constexpr unsigned char kCtrlU = 0x15;
constexpr unsigned char kCtrlZ = 0x1A;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

// Escape sequences of extended keys: ESC, then "[" and parameters up to a final
// byte (arrows, function keys, Home...), or "O" and one byte (keypad, F1 to F4),
// or one other byte (Alt with a key).
enum EscapeState { kNoEscape = 0, kAfterEscape, kInCsi, kInSs3 };

bool IsUtf8Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Bytes of the whole sequence a UTF-8 lead byte begins; 0 for any other byte.
std::size_t Utf8SequenceLength(unsigned char c) {
    return c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
}

// Removes the line's last character, all its UTF-8 bytes; it took one place on
// the screen.
void EraseLastCharacter(LineEditor& editor, std::string& echo) {
    std::size_t from = editor.line.size() - 1;
    while (from > 0 && IsUtf8Continuation(static_cast<unsigned char>(editor.line[from]))) {
        --from;
    }
    editor.line.erase(from);
    --editor.characters;
    echo += "\b \b";
}

// The character a key byte completes, if any: a Latin-1 byte is one; on a
// UTF-8 terminal the bytes of a sequence are gathered first. A byte that
// cannot belong to a well-formed character is dropped with what came before.
bool CompletesCharacter(LineEditor& editor, unsigned char key, char32_t& character) {
    if (editor.encoding == TextEncoding::Latin1 || key < 0x80) {
        editor.partial.clear();
        character = key;
        return true;
    }
    if (!IsUtf8Continuation(key)) {
        editor.partial.clear();
        if (Utf8SequenceLength(key) != 0) {
            editor.partial.push_back(static_cast<char>(key));
        }
        return false;
    }
    if (editor.partial.empty()) {
        return false;
    }
    editor.partial.push_back(static_cast<char>(key));
    const auto lead = static_cast<unsigned char>(editor.partial[0]);
    if (editor.partial.size() < Utf8SequenceLength(lead)) {
        return false;
    }
    std::size_t at = 0;
    const bool whole = NextUtf8Character(editor.partial, at, character);
    editor.partial.clear();
    return whole;
}

} // namespace

void ClearLine(LineEditor& editor) {
    editor.line.clear();
    editor.characters = 0;
    editor.partial.clear();
}

KeyResult EditLine(LineEditor& editor, unsigned char key, std::string& echo) {
    if (key == kCtrlC) {
        editor.escapeState = kNoEscape;
        return KeyResult::Break;
    }
    const bool afterCr = editor.lastWasCr;
    editor.lastWasCr = false;

    // Inside an escape sequence every byte is consumed; a control key ends the
    // sequence and then counts as itself.
    if (editor.escapeState != kNoEscape && key >= 0x20 && key != kDelete) {
        if (editor.escapeState == kAfterEscape) {
            editor.escapeState = key == '[' ? kInCsi : key == 'O' ? kInSs3 : kNoEscape;
        } else if (editor.escapeState == kInSs3 || (key >= 0x40 && key <= 0x7E)) {
            editor.escapeState = kNoEscape;
        }
        return KeyResult::Continue;
    }
    editor.escapeState = kNoEscape;

    if (key == kEscape) {
        editor.escapeState = kAfterEscape;
        return KeyResult::Continue;
    }
    if (key == kReturn) {
        editor.lastWasCr = true;
        echo += "\r\n";
        return KeyResult::LineDone;
    }
    if (key == kLineFeed) {
        if (afterCr) {
            return KeyResult::Continue; // the LF of a CR LF pair
        }
        echo += "\r\n";
        return KeyResult::LineDone;
    }
    if (key < 0x20 || key == kDelete) {
        editor.partial.clear(); // a control key ends a character cut short
    }
    if (key == kBackspace || key == kDelete) {
        if (!editor.line.empty()) {
            EraseLastCharacter(editor, echo);
        }
        return KeyResult::Continue;
    }
    if (key == kCtrlZ) {
        return KeyResult::Suspend;
    }
    if (key == kCtrlU) {
        while (!editor.line.empty()) {
            EraseLastCharacter(editor, echo);
        }
        return KeyResult::Continue;
    }
    if (key < 0x20) {
        return KeyResult::Continue; // every other control key
    }
    char32_t character = 0;
    if (!CompletesCharacter(editor, key, character)) {
        return KeyResult::Continue;
    }
    // A character the calculator lacks, or one past the line's limit, is not
    // taken: the bell says so, and what the screen shows is what is kept.
    unsigned char code = 0;
    if (CalculatorCodeOf(character, code) != CalculatorCharacter::Stored ||
        editor.characters >= editor.limit) {
        echo += kBell;
        return KeyResult::Continue;
    }
    const std::size_t from = editor.line.size();
    AppendUtf8(editor.line, character);
    ++editor.characters;
    // Echoed as the terminal sent it.
    if (editor.encoding == TextEncoding::Utf8) {
        echo.append(editor.line, from);
    } else {
        echo.push_back(static_cast<char>(key));
    }
    return KeyResult::Continue;
}
