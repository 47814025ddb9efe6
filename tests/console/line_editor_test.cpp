// SPDX-License-Identifier: GPL-2.0-or-later
// The answer line's editing keys, fed one byte at a time as a terminal sends them.

#include "console/console.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Typed {
    std::string line;
    std::string echo;
    KeyResult last = KeyResult::Continue;
    std::size_t keysUsed = 0;
};

// Feeds keys until the line ends or breaks, like the console does.
Typed Type(const std::string& keys, LineEditor& editor) {
    Typed typed;
    editor.line.clear();
    for (const char key : keys) {
        std::string echo;
        typed.last = EditLine(editor, static_cast<unsigned char>(key), echo);
        typed.echo += echo;
        ++typed.keysUsed;
        if (typed.last != KeyResult::Continue) {
            break;
        }
    }
    typed.line = editor.line;
    return typed;
}

Typed Type(const std::string& keys) {
    LineEditor editor;
    return Type(keys, editor);
}

struct EditCase {
    const char* name;
    std::string keys;
    std::string line;
    std::string echo;
};

const EditCase kEditCases[] = {
    {"plain text ends at CR", "oval\r", "oval", "oval\r\n"},
    {"LF ends a line too", "oval\n", "oval", "oval\r\n"},
    {"blanks and case kept", "  My Track\r", "  My Track", "  My Track\r\n"},
    {"DEL erases",
     "ab\x7F"
     "c\r",
     "ac", "ab\b \bc\r\n"},
    {"BS erases", "ab\x08\r", "a", "ab\b \b\r\n"},
    {"erase on an empty line does nothing",
     "\x7F\x7F"
     "a\r",
     "a", "a\r\n"},
    {"Ctrl-U erases the line",
     "abc\x15"
     "d\r",
     "d", "abc\b \b\b \b\b \bd\r\n"},
    {"arrow keys are consumed whole", "a\x1B[Db\x1B[A\r", "ab", "ab\r\n"},
    {"function keys with parameters", "a\x1B[15~\x1B[1;5Cb\r", "ab", "ab\r\n"},
    {"SS3 keys (F1, keypad)", "a\x1BOPb\r", "ab", "ab\r\n"},
    {"Alt with a key",
     "a\x1B"
     "xb\r",
     "ab", "ab\r\n"},
    {"other control keys ignored",
     "a\x01\x1A\t\x02"
     "b\r",
     "ab", "ab\r\n"},
    {"characters above 127 kept", "\xE9t\xE9\r", "\xE9t\xE9", "\xE9t\xE9\r\n"},
    {"UTF-8 character erased whole", "a\xC3\xA9\x7F\r", "a", "a\xC3\xA9\b \b\r\n"},
    {"a lone byte above 127 erased alone", "a\xB0\x7F\r", "a", "a\xB0\b \b\r\n"},
    {"Ctrl-U erases lone bytes on screen", "\xA2\x15x\r", "x", "\xA2\b \bx\r\n"},
    {"broken UTF-8 erased a byte at a time", "caf\xC0\xA9\x7F\x7F\r", "caf",
     "caf\xC0\xA9\b \b\b \b\r\n"},
};

TEST(LineEditor, EditsTheAnswerLine) {
    for (const EditCase& c : kEditCases) {
        const Typed typed = Type(c.keys);
        EXPECT_EQ(typed.last, KeyResult::LineDone) << c.name;
        EXPECT_EQ(typed.line, c.line) << c.name;
        EXPECT_EQ(typed.echo, c.echo) << c.name;
    }
}

TEST(LineEditor, KeepsAt126CharactersAndIgnoresTheRestWithoutEcho) {
    const std::string keys = std::string(126, 'x') + "yz\r";
    const Typed typed = Type(keys);
    EXPECT_EQ(typed.line, std::string(126, 'x'));
    EXPECT_EQ(typed.echo, std::string(126, 'x') + "\r\n");
}

TEST(LineEditor, CtrlCIsABreakRequestEvenInsideAnEscapeSequence) {
    EXPECT_EQ(Type("ab\x03").last, KeyResult::Break);
    EXPECT_EQ(Type("\x1B[\x03").last, KeyResult::Break);
}

TEST(LineEditor, CrLfIsOneLineEnd) {
    LineEditor editor;
    EXPECT_EQ(Type("one\r", editor).line, "one");
    // The LF behind the CR must not end the next line at once.
    const Typed second = Type("\ntwo\r", editor);
    EXPECT_EQ(second.line, "two");
    EXPECT_EQ(second.keysUsed, 5u);
}

TEST(LineEditor, TwoLfAreTwoLines) {
    LineEditor editor;
    EXPECT_EQ(Type("\n", editor).last, KeyResult::LineDone);
    const Typed second = Type("\n", editor);
    EXPECT_EQ(second.last, KeyResult::LineDone);
    EXPECT_EQ(second.line, "");
}

} // namespace
