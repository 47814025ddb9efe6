// SPDX-License-Identifier: GPL-2.0-or-later
// The answer line's editing keys, fed one byte at a time as a terminal sends them.

#include "console/line_editor.hpp"
#include "console/number_word.hpp"
#include "console/questions.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the line editor with raw key bytes and compares the line it keeps, the echo it sends back
// and the way it stopped. Type clears the editor, feeds it byte by byte through EditLine and stops
// at the first result other than Continue. Tests that need a limit, or something remembered from
// one line to the next, pass their own editor; the others get a fresh one. Two units run through
// the expectations: limits and erasing count characters, while the strings compared are bytes.
struct Typed {
    std::string line;
    std::string echo;
    KeyResult last = KeyResult::Continue;
    std::size_t keysUsed = 0;
};

// Feeds keys until the line ends or breaks, like the console does.
Typed Type(const std::string& keys, LineEditor& editor) {
    Typed typed;
    // Clearing empties the line but has to leave the editor's limit and its memory of a CR just
    // seen, as the tests that pass their own editor rely on both.
    ClearLine(editor);
    for (const char key : keys) {
        std::string echo;
        // Without the cast a byte such as 0xC3 would be negative where char is signed.
        typed.last = EditLine(editor, static_cast<unsigned char>(key), echo);
        typed.echo += echo;
        // The key that ends the line is counted too; keys behind it are not fed.
        ++typed.keysUsed;
        if (typed.last != KeyResult::Continue) {
            break;
        }
    }
    typed.line = editor.line;
    return typed;
}

// A new editor for each call, so nothing carries over from an earlier line and the limit is the
// default one.
Typed Type(const std::string& keys, TextEncoding encoding = TextEncoding::Utf8) {
    LineEditor editor;
    editor.encoding = encoding;
    return Type(keys, editor);
}

struct EditCase {
    const char* name;
    std::string keys;
    std::string line; // always UTF-8
    std::string echo; // in the terminal's encoding
    TextEncoding encoding = TextEncoding::Utf8;
};

constexpr TextEncoding kLatin1 = TextEncoding::Latin1;

// An erase is echoed as backspace, blank, backspace, once for each character and not for each
// byte: "abc" and Ctrl-U give three of them. In UTF-8, bytes that form no character vanish without
// a sound, while a whole character that is not taken gives one bell. In "a", 0xC3, DEL, 0xA9 the
// DEL drops the half character and erases the "a", and 0xA9 is then a lone continuation byte, so
// the line ends up empty.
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
     "a\x01\x1C\t\x02"
     "b\r",
     "ab", "ab\r\n"},
    // A UTF-8 terminal: whole characters the calculator has are kept and echoed.
    {"accented letters kept", "tr\xC3\xA8s \xC3\xBC\xC3\x9F\r", "tr\xC3\xA8s \xC3\xBC\xC3\x9F",
     "tr\xC3\xA8s \xC3\xBC\xC3\x9F\r\n"},
    {"Greek letters of the calculator kept", "\xCF\x80\xCE\xB8\r", "\xCF\x80\xCE\xB8",
     "\xCF\x80\xCE\xB8\r\n"},
    // A character not taken rings the bell, so that the screen shows what is kept.
    {"a character the calculator lacks is not taken", "5\xE2\x82\xAC!\r", "5!", "5\a!\r\n"},
    {"nor one beyond the first plane",
     "a\xF0\x9F\x8F\x81"
     "b\r",
     "ab", "a\ab\r\n"},
    {"nor one the calculator has only as a control code",
     "a\xE2\x86\x92"
     "b\r",
     "ab", "a\ab\r\n"},
    {"UTF-8 character erased whole", "a\xC3\xA9\x7F\r", "a", "a\xC3\xA9\b \b\r\n"},
    {"Ctrl-U erases every character once", "\xC3\xA9t\xC3\xA9\x15x\r", "x",
     "\xC3\xA9t\xC3\xA9\b \b\b \b\b \bx\r\n"},
    {"a lone continuation byte is not taken",
     "a\xB0"
     "b\r",
     "ab", "ab\r\n"},
    {"an overlong form is not taken", "caf\xC0\xA9!\r", "caf!", "caf!\r\n"},
    {"a character cut short by a letter is dropped",
     "a\xC3"
     "b\r",
     "ab", "ab\r\n"},
    {"a character cut short by another lead byte", "\xE2\x82\xC3\xA9\r", "\xC3\xA9",
     "\xC3\xA9\r\n"},
    {"erase in the middle of a character drops it", "a\xC3\x7F\xA9\r", "", "a\b \b\r\n"},
    // A terminal that is not UTF-8: each byte is a Latin-1 character.
    {"Latin-1 letters kept as UTF-8, echoed as typed", "\xE9t\xE9\r", "\xC3\xA9t\xC3\xA9",
     "\xE9t\xE9\r\n", kLatin1},
    {"Latin-1 character erased alone", "a\xB0\x7F\r", "a", "a\xB0\b \b\r\n", kLatin1},
    {"Latin-1 bytes the calculator lacks are not taken",
     "a\x85\xA0"
     "b\r",
     "ab", "a\a\ab\r\n", kLatin1},
};

TEST(LineEditor, EditsTheAnswerLine) {
    for (const EditCase& c : kEditCases) {
        const Typed typed = Type(c.keys, c.encoding);
        EXPECT_EQ(typed.last, KeyResult::LineDone) << c.name;
        EXPECT_EQ(typed.line, c.line) << c.name;
        EXPECT_EQ(typed.echo, c.echo) << c.name;
    }
}

TEST(LineEditor, KeepsAt126CharactersAndRingsTheBellForTheRest) {
    // The "y" and the "z" each ring once, and the CR still ends the full line.
    const std::string keys = std::string(126, 'x') + "yz\r";
    const Typed typed = Type(keys);
    EXPECT_EQ(typed.line, std::string(126, 'x'));
    EXPECT_EQ(typed.echo, std::string(126, 'x') + "\a\a\r\n");
}

// The name's question takes 8 characters: the ninth is not taken, the bell
// rings, and an erase makes room again.
TEST(LineEditor, TakesNoCharacterBeyondItsLimit) {
    // "averyverylong" has 13 letters: 8 are kept and 5 ring the bell. In the last case "i" is
    // refused, DEL takes away the "h", and "z" fills the eighth place.
    const struct {
        const char* name;
        std::string keys;
        std::string line;
        std::string echo;
    } cases[] = {
        {"eight letters", "averyverylong\r", "averyver", "averyver\a\a\a\a\a\r\n"},
        {"eight accented letters", "\xC3\xA9t\xC3\xA9\xC3\xA9t\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA8\r",
         "\xC3\xA9t\xC3\xA9\xC3\xA9t\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9t\xC3\xA9\xC3\xA9t\xC3\xA9\xC3\xA9\xC3\xA9\a\r\n"},
        {"an erase makes room", "abcdefghi\x7Fz\r", "abcdefgz", "abcdefgh\a\b \bz\r\n"},
    };
    for (const auto& c : cases) {
        LineEditor editor;
        editor.limit = 8;
        const Typed typed = Type(c.keys, editor);
        EXPECT_EQ(typed.line, c.line) << c.name;
        EXPECT_EQ(typed.echo, c.echo) << c.name;
    }
}

TEST(LineEditor, Counts126CalculatorCharactersNotBytes) {
    std::string accented;
    for (int i = 0; i < 126; ++i) {
        accented += "\xC3\xA9"; // one character, two bytes
    }
    // The line already holds 252 bytes here, but it is the 126 characters that make it full, so
    // both further characters are refused.
    const Typed full = Type(accented + "\xC3\xBCz\r");
    EXPECT_EQ(full.line, accented);
    EXPECT_EQ(full.echo, accented + "\a\a\r\n");
    // A character the calculator lacks takes no room.
    const Typed lacking = Type(std::string(125, 'x') + "\xE2\x82\xAC\xC3\xA9" + "y\r");
    // After 125 letters the euro sign is refused, the accented letter becomes the 126th character,
    // and "y" finds no room.
    EXPECT_EQ(lacking.line, std::string(125, 'x') + "\xC3\xA9");
    // An erase makes room for one character again.
    const Typed erased = Type(accented + "\x7F\xC3\x9F\r");
    // 250 bytes are 125 accented letters: the erase took both bytes of the last one, and the new
    // letter has its place.
    EXPECT_EQ(erased.line, accented.substr(0, 250) + "\xC3\x9F");
}

TEST(LineEditor, CtrlCIsABreakRequestEvenInsideAnEscapeSequence) {
    EXPECT_EQ(Type("ab\x03").last, KeyResult::Break);
    // After ESC and "[" the editor is inside a key sequence, so the break key must be recognised
    // before the sequence can swallow it.
    EXPECT_EQ(Type("\x1B[\x03").last, KeyResult::Break);
}

TEST(LineEditor, CtrlZAsksForSuspensionAndKeepsTheLineForAfterwards) {
    LineEditor editor;
    const Typed before = Type("ab\x1A", editor);
    EXPECT_EQ(before.last, KeyResult::Suspend);
    EXPECT_EQ(before.echo, "ab");
    std::string echo;
    // The keys go straight to EditLine, because Type would clear the "ab" that has to survive the
    // suspension. EditLine adds to the echo it is given, so one string collects both keys.
    for (const char key : std::string("c\r")) {
        EditLine(editor, static_cast<unsigned char>(key), echo);
    }
    EXPECT_EQ(editor.line, "abc");
    EXPECT_EQ(echo, "c\r\n");
    EXPECT_EQ(Type("\x1B[\x1A").last, KeyResult::Suspend) << "inside an escape sequence";
}

TEST(LineEditor, CrLfIsOneLineEnd) {
    LineEditor editor;
    EXPECT_EQ(Type("one\r", editor).line, "one");
    // The LF behind the CR must not end the next line at once.
    const Typed second = Type("\ntwo\r", editor);
    EXPECT_EQ(second.line, "two");
    // The leftover LF, three letters and the CR make five keys; had the LF ended the line, only
    // one would have been used.
    EXPECT_EQ(second.keysUsed, 5u);
}

TEST(LineEditor, TwoLfAreTwoLines) {
    LineEditor editor;
    EXPECT_EQ(Type("\n", editor).last, KeyResult::LineDone);
    // Only an LF right behind a CR is skipped, so this one ends an empty line of its own.
    const Typed second = Type("\n", editor);
    EXPECT_EQ(second.last, KeyResult::LineDone);
    EXPECT_EQ(second.line, "");
}

} // namespace
