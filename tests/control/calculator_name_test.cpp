// SPDX-License-Identifier: GPL-2.0-or-later
// The note on a track name that the calculator cannot type as its variable's
// name: when it comes, what it says is wrong, and the name it offers instead.

#include "control/calculator_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NameCase {
    const char* name;
    std::string trackName;
    std::vector<std::string> says; // empty: no note at all
    const char* offered;           // the name the note offers instead
};

// clang-format off
const NameCase kNameCases[] = {
    {"LowerCaseLetters", "oval", {}, ""},
    {"LettersDigitsUnderscore", "a_1b2", {}, ""},
    {"EightCharacters", "abcdefgh", {}, ""},
    {"Empty", "", {"has no name", "\".89s\""}, "track"},
    {"Capitals", "Oval", {"\"Oval\"", "keeps its names in lower case"}, "oval"},
    {"DigitFirst", "1oval", {"begin with a letter"}, "oval"},
    {"UnderscoreFirst", "_oval", {"begin with a letter"}, "oval"},
    {"Blank", "my oval", {"only letters, digits and \"_\""}, "myoval"},
    {"Dot", "oval.v2", {"only letters, digits and \"_\""}, "ovalv2"},
    {"Symbol", "a+b", {"only letters, digits and \"_\""}, "ab"},
    // The calculator's own characters beyond ASCII are left for it to judge.
    {"AccentedLetters", "tr\xC3\xA8s_vit", {}, ""},
    {"AccentedFirstWithCapital", "\xC3\xA9T\xC3\xA9", {"lower case"}, "\xC3\xA9t\xC3\xA9"},
    {"NoLetterAtAll", "12345678", {"begin with a letter"}, "track"},
    {"Directory", "/tmp/o", {"hold no \"/\"", "run vt_conv in \"/tmp\""}, "o"},
    // A folder that does not exist is to be made first.
    {"MissingDirectory", "no-such-dir/o", {"hold no \"/\"", "make that folder (it does not exist), "
                                           "run vt_conv in it"}, "o"},
    {"EveryFault", "1/T X", {"hold no \"/\"", "begin with a letter", "only letters",
                            "lower case"}, "tx"},
};
// clang-format on

void PrintTo(const NameCase& test, std::ostream* out) {
    *out << test.name;
}

class CalculatorName : public testing::TestWithParam<NameCase> {};

TEST_P(CalculatorName, NotesWhatTheCalculatorCannotTypeAndOffersAName) {
    const NameCase& test = GetParam();
    const std::string note = CalculatorNameNote(test.trackName);
    if (test.says.empty()) {
        EXPECT_EQ(note, "");
        return;
    }
    EXPECT_EQ(note.rfind("note: ", 0), 0u) << note;
    EXPECT_EQ(note.find('\n'), std::string::npos) << note;
    for (const std::string& part : test.says) {
        EXPECT_NE(note.find(part), std::string::npos)
            << "\"" << part << "\" missing from: " << note;
    }
    const std::string offer = "answer \"" + std::string(test.offered) + "\"";
    EXPECT_EQ(note.size() - note.rfind(offer), offer.size())
        << "the note must end by offering " << offer << ": " << note;
    // What is offered needs no note of its own.
    EXPECT_EQ(CalculatorNameNote(test.offered), "") << test.offered;
}

INSTANTIATE_TEST_SUITE_P(Control, CalculatorName, testing::ValuesIn(kNameCases),
                         [](const testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.name);
                         });

// The whole note, word for word, for a name with capitals.
TEST(CalculatorNameText, CapitalsNote) {
    EXPECT_EQ(CalculatorNameNote("Oval"),
              "note: the track's name \"Oval\" is also its calculator variable's name, which the "
              "calculator cannot type (it keeps its names in lower case); for a name it can "
              "type, answer \"oval\"");
}

} // namespace
