// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside as messages show it: nothing in it may break the line or
// act on the terminal, and everything else stays readable.

#include "base/escape.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>

namespace {

struct EscapeCase {
    const char* description;
    std::string text;
    std::string shown;
};

const EscapeCase kEscapeCases[] = {
    {"PlainTextStays", "oval.bmp", "oval.bmp"},
    {"Utf8LettersStay", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97",
     "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97"},
    {"NewLineAndReturn", "a\nb\rc", "a\\x0Ab\\x0Dc"},
    {"EscapeAndDelete", "\x1B[2J\x7F", "\\x1B[2J\\x7F"},
    {"ZeroByte", std::string("a\0b", 3), "a\\x00b"},
    // A path shows as typed, its backslashes once; the quote keeps its backslash.
    {"QuoteAndBackslash", "say \"hi\\\"", "say \\\"hi\\\\\""},
    {"WindowsPath", "C:\\h\\sub\\y.89s", "C:\\h\\sub\\y.89s"},
    // A lone 0x9B is CSI to an 8-bit terminal; as UTF-8 it is no character.
    {"LoneC1Byte",
     "a\x9B"
     "31m",
     "a\\x9B31m"},
    {"C1ControlAsUtf8",
     "a\xC2\x9B"
     "31m",
     "a\\u009B31m"},
    {"BidiOverride", "\xE2\x80\xAEgpj.exe", "\\u202Egpj.exe"},
    {"BidiIsolatesAndMarks", "\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C",
     "\\u2066x\\u2069\\u200F\\u061C"},
    {"LineAndParagraphSeparators",
     "a\xE2\x80\xA8"
     "b\xE2\x80\xA9",
     "a\\u2028b\\u2029"},
    {"Latin1ByteIsNotUtf8", "caf\xE9", "caf\\xE9"},
    {"LoneContinuationByte", "\x80x", "\\x80x"},
    {"OverlongSlash", "\xC0\xAF", "\\xC0\\xAF"},
    {"OverlongThreeBytes", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
    {"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    {"PastTheLastCodePoint", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    {"SequenceCutShortAtTheEnd", "ab\xE2\x82", "ab\\xE2\\x82"},
    {"SequenceCutShortByAnotherCharacter",
     "\xE2\x82"
     "a",
     "\\xE2\\x82a"},
};

struct Escaping : testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, ShowsHarmfulBytesWrittenOutAndKeepsTheRest) {
    EXPECT_EQ(EscapedText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Base, Escaping, testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.description); });

// A word of a command line that a message offers to be run: the shell gives
// back the text itself, and nothing in it can act on the terminal.
TEST(ShellWords, GiveTheTextBackThroughTheShellAndNothingThatActs) {
    const struct {
        const char* description;
        std::string text;
        std::string word;
    } cases[] = {
        {"plain", "tracks/oval.bmp", "tracks/oval.bmp"},
        {"blank", "my oval.bmp", "'my oval.bmp'"},
        {"empty", "", "''"},
        {"quote", "it's", "'it'\\''s'"},
        {"shell's own characters", "a$b`c\"d\\e*", "'a$b`c\"d\\e*'"},
        {"accented", "piste-\xC3\xA9t\xC3\xA9", "'piste-\xC3\xA9t\xC3\xA9'"},
        {"line break and escape", "a\nb\x1B[2J", "$'a\\x0Ab\\x1B[2J'"},
        {"quote among controls", "'\t'", "$'\\'\\x09\\''"},
        // Within $'...' a backslash would start an escape: it is written out there.
        {"backslash among controls", "a\\b\n", "$'a\\\\b\\x0A'"},
        {"backslash alone", "a\\b", "'a\\b'"},
        {"bidirectional override",
         "a\xE2\x80\xAE"
         "b",
         "$'a\\u202Eb'"},
    };
    for (const auto& c : cases) {
        const std::string word = ShellWord(c.text);
        EXPECT_EQ(word, c.word) << c.description;
        for (const char byte : word) {
            EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20) << c.description;
        }
        const std::string command = "printf %s " + word;
        FILE* shell = popen(("bash -c " + ShellWord(command)).c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string given;
        char chunk[256];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, shell)) > 0) {
            given.append(chunk, n);
        }
        EXPECT_EQ(pclose(shell), 0) << c.description;
        EXPECT_EQ(given, c.text) << c.description << ": " << word;
    }
}

TEST(Quoting, PutsTheEscapedTextInQuotes) {
    EXPECT_EQ(Quoted("a\nb \"c\""), "\"a\\x0Ab \\\"c\\\"\"");
    EXPECT_EQ(Quoted(""), "\"\"");
}

} // namespace
