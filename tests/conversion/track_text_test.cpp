// SPDX-License-Identifier: GPL-2.0-or-later
// Names and comments as a track stores them: typed UTF-8 in, the calculator's
// codes out, each checked against libticonv's own conversion of the whole text.

#include "conversion/track_text.hpp"

#include <gtest/gtest.h>

#include <string>

#define restrict __restrict
#include <ticonv.h>
#undef restrict

namespace {

// libticonv's conversion of a whole UTF-8 text into the TI-89's codes.
std::string TiconvCodes(const std::string& utf8) {
    unsigned short* utf16 = ticonv_utf8_to_utf16(utf8.c_str());
    if (utf16 == nullptr) {
        return "(not UTF-8)";
    }
    char* ti = ticonv_charset_utf16_to_ti(CALC_TI89, utf16);
    ticonv_utf16_free(utf16);
    std::string codes = ti != nullptr ? ti : "";
    ticonv_ti_free(ti);
    return codes;
}

// libticonv's reading of the TI-89's codes as UTF-8.
std::string TiconvUtf8(const std::string& codes) {
    unsigned short* utf16 = ticonv_charset_ti_to_utf16(CALC_TI89, codes.c_str());
    char* utf8 = ticonv_utf16_to_utf8(utf16);
    ticonv_utf16_free(utf16);
    std::string text = utf8 != nullptr ? utf8 : "(none)";
    ticonv_utf8_free(utf8);
    return text;
}

// Every character from the space to the tilde.
std::string PrintableAscii() {
    std::string text;
    for (char c = ' '; c <= '~'; ++c) {
        text.push_back(c);
    }
    return text;
}

std::string Hex(const std::string& bytes) {
    std::string text;
    char byte[4];
    for (const char c : bytes) {
        std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned char>(c));
        text += byte;
    }
    return text;
}

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

struct StoredCase {
    const char* description;
    TrackText kind;
    std::string typed; // UTF-8
    std::string codes; // the calculator's bytes stored
    std::string kept;  // the UTF-8 kept (a name's is the file's name)
};

const StoredCase kStoredCases[] = {
    {"accents", TrackText::Comment, "tr\xC3\xA8s rapide", "tr\xE8s rapide", "tr\xC3\xA8s rapide"},
    {"umlaut and sharp s", TrackText::Comment,
     "\xC3\xBC"
     "ber Stra\xC3\x9F"
     "e",
     "\xFC"
     "ber Stra\xDF"
     "e",
     "\xC3\xBC"
     "ber Stra\xC3\x9F"
     "e"},
    {"the calculator's Greek", TrackText::Comment, "\xCF\x80=3", "\x8C=3", "\xCF\x80=3"},
    {"plain ASCII unchanged", TrackText::Name, "oval", "oval", "oval"},
    {"every printable ASCII character", TrackText::Comment, PrintableAscii(), PrintableAscii(),
     PrintableAscii()},
    {"a name cut after 8 characters, not 8 bytes", TrackText::Name, "a" + Repeated("\xC3\xA9", 9),
     "a" + Repeated("\xE9", 7), "a" + Repeated("\xC3\xA9", 7)},
    {"a comment of 126 two-byte characters", TrackText::Comment, Repeated("\xC3\xA9", 126),
     Repeated("\xE9", 126), Repeated("\xC3\xA9", 126)},
    {"empty", TrackText::Comment, "", "", ""},
};

TEST(TrackText, StoresTheCalculatorsCodesOfTheTypedText) {
    for (const StoredCase& c : kStoredCases) {
        SCOPED_TRACE(c.description);
        TrackTextForms text;
        std::string problem;
        ASSERT_TRUE(StoredTrackText(c.kind, c.typed, text, problem)) << problem;
        EXPECT_EQ(Hex(text.codes), Hex(c.codes));
        EXPECT_EQ(text.utf8, c.kept);
        // The codes are libticonv's own for the text that is kept.
        EXPECT_EQ(Hex(text.codes), Hex(TiconvCodes(c.kept)));
    }
}

const std::string kNameIsNoPath =
    "a name taken from a track is a file's name alone, without a folder, that a command line "
    "takes as a name: no \"/\", \"\\\", \":\" or blank, not \".\" or \"..\", and no \"-\" first";

struct RefusedCase {
    const char* description;
    TrackText kind;
    std::string typed;
    std::string problem;
};

const RefusedCase kRefusedCases[] = {
    {"a character the calculator lacks", TrackText::Comment, "5 \xE2\x82\xAC",
     "the comment holds \"\xE2\x82\xAC\" (U+20AC) at character 3, which the calculator's "
     "character set does not have: names and comments take the calculator's own characters"},
    {"one it has only as a control code", TrackText::Name, "a\xE2\x86\x92",
     "the name holds \"\xE2\x86\x92\" (U+2192) at character 2, which the calculator has only as "
     "the control code 0x16: names and comments take the characters of codes 32 to 255, 127 "
     "excepted"},
    // The character is shown escaped when it would act on the terminal or reorder the line.
    {"a right-to-left override", TrackText::Comment, "a\xE2\x80\xAE",
     "the comment holds \"\\u202E\" (U+202E) at character 2, which the calculator's character "
     "set does not have: names and comments take the calculator's own characters"},
    {"a control sequence introducer", TrackText::Name, "a\xC2\x9B",
     "the name holds \"\\u009B\" (U+009B) at character 2, which the calculator's character "
     "set does not have: names and comments take the calculator's own characters"},
    {"a control character", TrackText::Name, "a\tb",
     "the name holds the control character 0x09 at character 2: names and comments take the "
     "characters of codes 32 to 255, 127 excepted"},
    {"bytes that are not UTF-8", TrackText::Comment, "caf\xE9",
     "the comment is not UTF-8 text: the byte 0xE9 at byte 4 begins no whole character"},
    {"a comment of 127 characters", TrackText::Comment, Repeated("\xC3\xA9", 127),
     "the comment is 127 characters long, and a track's comment holds at most 126"},
};

TEST(TrackText, RefusesWhatNoAnswerLineTakesAndSaysWhy) {
    for (const RefusedCase& c : kRefusedCases) {
        SCOPED_TRACE(c.description);
        TrackTextForms text;
        text.codes = "untouched";
        std::string problem;
        EXPECT_FALSE(StoredTrackText(c.kind, c.typed, text, problem));
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(text.codes, "untouched");
    }
}

TEST(TrackText, PrintableAsciiReadsBackAsTheLibraryReadsIt) {
    // The codes of printable ASCII are read without asking the library: what
    // is shown must be what it would show.
    TrackTextForms text;
    std::string problem;
    ASSERT_TRUE(KeptTrackCodes(TrackText::Comment, PrintableAscii(), true, text, problem))
        << problem;
    EXPECT_EQ(text.utf8, TiconvUtf8(PrintableAscii()));
    ASSERT_TRUE(
        KeptTrackCodes(TrackText::Comment, "caf\xE9 " + PrintableAscii(), true, text, problem))
        << problem;
    EXPECT_EQ(text.utf8, TiconvUtf8("caf\xE9 " + PrintableAscii()));
}

TEST(TrackText, ATracksOwnCodesAreKeptByteForByte) {
    // x-bar (0x9A) reads back as two characters; bytes typed long ago as
    // UTF-8 (C3 A9) are two calculator characters; both stay as they are.
    TrackTextForms text;
    std::string problem;
    ASSERT_TRUE(KeptTrackCodes(TrackText::Comment, "\x9A\xC3\xA9\x8C", true, text, problem))
        << problem;
    EXPECT_EQ(Hex(text.codes), "9A C3 A9 8C ");
    EXPECT_EQ(text.utf8, "x\xCC\x85\xC3\x83\xC2\xA9\xCF\x80");
    ASSERT_TRUE(KeptTrackCodes(TrackText::Name, "tr\xE8s_long", true, text, problem)) << problem;
    EXPECT_EQ(Hex(text.codes), Hex("tr\xE8s_lon"));
    EXPECT_EQ(text.utf8, "tr\xC3\xA8s_lon");
    EXPECT_FALSE(KeptTrackCodes(TrackText::Name, "a\x16", true, text, problem));
    EXPECT_EQ(problem, "the name holds the control character 0x16 at character 2: names and "
                       "comments take the characters of codes 32 to 255, 127 excepted");
    EXPECT_FALSE(KeptTrackCodes(TrackText::Comment, std::string(127, 'c'), true, text, problem));
    EXPECT_EQ(problem,
              "the comment is 127 characters long, and a track's comment holds at most 126");
}

// A track's name becomes a file's name: a stored name that would be a path is
// refused as a typed one is, and only the first 8 codes are the name.
TEST(TrackText, AStoredNameThatWouldBeAPathIsRefused) {
    const struct {
        std::string codes;
        std::string problem; // empty: kept
    } cases[] = {
        {"/root/x", "the name \"/root/x\" holds \"/\" at character 1: " + kNameIsNoPath},
        {"../evil", "the name \"../evil\" holds \"/\" at character 3: " + kNameIsNoPath},
        {"..", "the name is \"..\": " + kNameIsNoPath},
        {"a..b", ""},
        {"abcdefgh/", ""}, // the sign is the ninth code, which no name keeps
        {"x\\y", "the name \"x\\y\" holds \"\\\" at character 2: " + kNameIsNoPath},
        // A command line would take these for an option, or for more than one word.
        {"-o", "the name \"-o\" begins with \"-\": " + kNameIsNoPath},
        {"--help", "the name \"--help\" begins with \"-\": " + kNameIsNoPath},
        {" -rf ", "the name \" -rf \" holds a blank at character 1: " + kNameIsNoPath},
        {"my track", "the name \"my track\" holds a blank at character 3: " + kNameIsNoPath},
        {"a-b", ""},
        {"abcdefgh -", ""}, // the blank is the ninth code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        TrackTextForms text;
        std::string problem;
        EXPECT_EQ(KeptTrackCodes(TrackText::Name, c.codes, true, text, problem), c.problem.empty());
        EXPECT_EQ(problem, c.problem);
    }
    // A comment is no file's name: the same signs are text there.
    TrackTextForms text;
    std::string problem;
    EXPECT_TRUE(KeptTrackCodes(TrackText::Comment, "../a:b\\c", true, text, problem)) << problem;
    // A name written under another file name may hold a folder, but never a
    // control code, wherever it stands.
    EXPECT_TRUE(KeptTrackCodes(TrackText::Name, "/root/x", false, text, problem)) << problem;
    EXPECT_EQ(text.codes, "/root/x");
    EXPECT_TRUE(KeptTrackCodes(TrackText::Name, " -rf ", false, text, problem)) << problem;
    EXPECT_EQ(text.codes, " -rf ");
    EXPECT_FALSE(KeptTrackCodes(TrackText::Name, "/a\x01", false, text, problem));
    EXPECT_EQ(problem, "the name holds the control character 0x01 at character 3: names and "
                       "comments take the characters of codes 32 to 255, 127 excepted");
    EXPECT_FALSE(KeptTrackCodes(TrackText::Name, "/a\x01", true, text, problem));
    EXPECT_EQ(problem, "the name holds the control character 0x01 at character 3: names and "
                       "comments take the characters of codes 32 to 255, 127 excepted");
    // A typed name is used as typed, folder and all.
    ASSERT_TRUE(StoredTrackText(TrackText::Name, "sub/oval", text, problem)) << problem;
    EXPECT_EQ(text.codes, "sub/oval");
}

} // namespace
