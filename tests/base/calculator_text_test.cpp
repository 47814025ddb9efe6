// SPDX-License-Identifier: GPL-2.0-or-later
// The calculator's character set: which characters a text takes and their
// codes, the locale's encoding, and typed answers read in either encoding.

#include "base/calculator_text.hpp"
#include "base/track_layout.hpp"
#include "console/line_editor.hpp"
#include "console/number_word.hpp"
#include "console/questions.hpp"
#include "tests/support/fake_terminal.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// One character with the answer expected for it. The code counts only in Stored rows; the 0 in the
// others is a filler that the test does not compare.
struct CodeCase {
    char32_t character;
    CalculatorCharacter kind;
    unsigned char code; // when stored
};

// Codes from the TI-89's character table.
const CodeCase kCodeCases[] = {
    {U'A', CalculatorCharacter::Stored, 0x41},
    {U'?', CalculatorCharacter::Stored, 0x3F}, // the one character libticonv gives for "none"
    {U'é', CalculatorCharacter::Stored, 0xE9},
    {U'ß', CalculatorCharacter::Stored, 0xDF},
    {U'π', CalculatorCharacter::Stored, 0x8C},
    {U'…', CalculatorCharacter::Stored, 0xA0},
    {U'√', CalculatorCharacter::Stored, 0xA8},
    {U'€', CalculatorCharacter::Missing, 0},
    {U'\u00A0', CalculatorCharacter::Missing, 0}, // no-break space: its Latin-1 code is "…"
    {U'日', CalculatorCharacter::Missing, 0},
    {U'\U0001F3C1', CalculatorCharacter::Missing, 0},
    {U'→', CalculatorCharacter::ControlCode, 0}, // the calculator's 0x16
    {U'◆', CalculatorCharacter::ControlCode, 0}, // its 0x7F
    {U'\t', CalculatorCharacter::ControlCode, 0},
};

TEST(CalculatorText, GivesTheCalculatorsCodeOrSaysWhyNot) {
    for (const CodeCase& c : kCodeCases) {
        unsigned char code = 0;
        // The kind is the return value and the code comes back through the second argument, so the
        // code is looked at only once the kind says Stored.
        const CalculatorCharacter kind = CalculatorCodeOf(c.character, code);
        EXPECT_EQ(kind, c.kind) << "U+" << std::hex << static_cast<unsigned>(c.character);
        if (c.kind == CalculatorCharacter::Stored) {
            EXPECT_EQ(code, c.code) << "U+" << std::hex << static_cast<unsigned>(c.character);
        }
    }
}

TEST(CalculatorText, EveryCodeComesBackFromItsCharacter) {
    // A code read back as UTF-8 and converted again is the same code; only
    // x-bar and y-bar are two characters (a letter and a combining overline).
    std::vector<int> twoCharacters;
    // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
    // not end. It starts at 0x20, above the low control codes.
    for (int code = 0x20; code <= 0xFF; ++code) {
        const std::string utf8 = CalculatorCodesAsUtf8(std::string(1, static_cast<char>(code)));
        std::size_t at = 0;
        char32_t character = 0;
        ASSERT_TRUE(NextUtf8Character(utf8, at, character)) << code;
        // NextUtf8Character moves at past the one character it read. Bytes left over mean the code
        // became more than one character, and such a code cannot be converted back from a single
        // one.
        if (at != utf8.size()) {
            twoCharacters.push_back(code);
            continue;
        }
        unsigned char again = 0;
        const CalculatorCharacter kind = CalculatorCodeOf(character, again);
        // 0x7F turns into a character whose conversion is refused as a control code, so there is
        // no stored code to compare.
        if (code == 0x7F) {
            EXPECT_EQ(kind, CalculatorCharacter::ControlCode);
        } else {
            EXPECT_EQ(kind, CalculatorCharacter::Stored) << code;
            EXPECT_EQ(again, code);
        }
    }
    // Comparing the whole list also shows that every other code from 0x20 on gave exactly one
    // character.
    EXPECT_EQ(twoCharacters, (std::vector<int>{0x9A, 0x9B}));
}

TEST(CalculatorText, DecodesOnlyWellFormedUtf8) {
    struct Case {
        std::string text;
        bool whole;
        char32_t character;
    };
    // The refused rows would decode to something if the checks were missing: C0 A9 to U+0029, E0
    // 80 AF to U+002F, ED A0 80 to U+D800 and F4 90 80 80 to U+110000. In the last row the lead
    // byte C3 is followed by "(", which is no continuation byte.
    const Case cases[] = {
        {"a", true, U'a'},
        {"\xC3\xA9", true, U'é'},
        {"\xE2\x82\xAC", true, U'€'},
        {"\xF0\x9F\x8F\x81", true, U'\U0001F3C1'},
        {"\xC3", false, 0},             // cut short
        {"\xA9", false, 0},             // a continuation byte alone
        {"\xC0\xA9", false, 0},         // overlong
        {"\xE0\x80\xAF", false, 0},     // overlong
        {"\xED\xA0\x80", false, 0},     // a surrogate
        {"\xF4\x90\x80\x80", false, 0}, // above U+10FFFF
        {"\xC3(", false, 0},
    };
    for (const Case& c : cases) {
        std::size_t at = 0;
        char32_t character = 0;
        EXPECT_EQ(NextUtf8Character(c.text, at, character), c.whole) << c.text;
        // A refusal must leave the position where it was; a success moves it past all the bytes of
        // the character.
        EXPECT_EQ(at, c.whole ? c.text.size() : 0u) << c.text;
        if (c.whole) {
            EXPECT_EQ(character, c.character) << c.text;
            std::string encoded;
            // Encoding the character again must give the same bytes, which ties AppendUtf8 to the
            // decoder.
            AppendUtf8(encoded, character);
            EXPECT_EQ(encoded, c.text);
        }
    }
}

// Sets LC_ALL, LC_CTYPE and LANG for one test and puts them back after it.
class Locale : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt and an empty one as "", so that each can be put
            // back as it was. The value is copied because a later setenv may invalidate the
            // pointer from getenv.
            saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // Runs after a failed assertion too, so a changed locale does not reach the next test. saved_
    // has the order of kNames, and the index pairs them.
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        }
    }
    // A null value means unset, which setenv cannot express. The 1 makes setenv replace a value
    // that is already there.
    static void Set(const char* name, const char* value) {
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    }
    // Sets all three together, so that nothing from the environment the tests were started in can
    // decide the result.
    static void SetAll(const char* all, const char* ctype, const char* lang) {
        Set("LC_ALL", all);
        Set("LC_CTYPE", ctype);
        Set("LANG", lang);
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(Locale, TheFirstSetVariableNamesTheEncoding) {
    struct Case {
        const char* all;
        const char* ctype;
        const char* lang;
        TextEncoding encoding;
    };
    // The columns are in order of precedence. In the third row LC_CTYPE wins over LANG; in the
    // fourth LC_ALL is "C" and gives Latin-1 although both others name UTF-8. With nothing set the
    // answer is Latin-1 as well.
    const Case cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", TextEncoding::Utf8},
        {nullptr, nullptr, "de_DE.utf8", TextEncoding::Utf8},
        {nullptr, "C.UTF-8", "C", TextEncoding::Utf8},
        {"C", "C.UTF-8", "fr_FR.UTF-8", TextEncoding::Latin1},
        {"", "", "en_US.UTF-8", TextEncoding::Utf8}, // empty counts as unset
        {nullptr, nullptr, "fr_FR.ISO-8859-1", TextEncoding::Latin1},
        {nullptr, nullptr, nullptr, TextEncoding::Latin1},
    };
    for (const Case& c : cases) {
        SetAll(c.all, c.ctype, c.lang);
        EXPECT_EQ(LocaleTextEncoding(), c.encoding)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST_F(Locale, AUtf8TerminalsAnswerIsTakenAsTyped) {
    SetAll(nullptr, nullptr, "C.UTF-8");
    FakeTerminal terminal;
    // The input is "très ", the euro sign and Enter. The calculator has no euro sign, so its three
    // bytes together bring one bell (\a) on the screen and nothing in the answer, while the two
    // bytes of "è" are kept.
    OpenFakeTerminal(terminal, "tr\xC3\xA8s \xE2\x82\xAC\r");
    EXPECT_EQ(AskText(terminal.console, "Comment : ", kLongestComment), "tr\xC3\xA8s ");
    EXPECT_EQ(Screen(terminal), "Comment : tr\xC3\xA8s \a\r\n");
    CloseFakeTerminal(terminal);
}

TEST_F(Locale, ALatin1TerminalsAnswerBecomesUtf8AndIsEchoedInLatin1) {
    SetAll("C", nullptr, nullptr);
    FakeTerminal terminal;
    OpenFakeTerminal(terminal, "tr\xE8s\r");
    // The single byte E8 comes back as C3 A8, its UTF-8 form, while the screen shows E8 again, as
    // this terminal would not read the two-byte form as one letter.
    EXPECT_EQ(AskText(terminal.console, "Comment : ", kLongestComment), "tr\xC3\xA8s");
    EXPECT_EQ(Screen(terminal), "Comment : tr\xE8s\r\n");
    CloseFakeTerminal(terminal);
}

TEST(CalculatorText, Latin1AndCalculatorCodesBecomeUtf8) {
    // Latin-1 codes equal the Unicode numbers, so FF is U+00FF: its top two bits go into C3 and
    // its low six into BF.
    EXPECT_EQ(Latin1AsUtf8("caf\xE9 \xFF"), "caf\xC3\xA9 \xC3\xBF");
    // Text already in UTF-8 must pass through unchanged; converting it again would turn each byte
    // of "é" into a character of its own.
    EXPECT_EQ(TextAsUtf8("caf\xC3\xA9", TextEncoding::Utf8), "caf\xC3\xA9");
    // The calculator's 0x8C is pi and its 0xA0 an ellipsis, unlike Latin-1.
    EXPECT_EQ(CalculatorCodesAsUtf8("r\x8C\xA0\xE9"), "r\xCF\x80\xE2\x80\xA6\xC3\xA9");
}

} // namespace
