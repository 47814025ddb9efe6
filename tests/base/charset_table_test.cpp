// SPDX-License-Identifier: GPL-2.0-or-later
// The calculator's character set tables against libticonv itself: every
// character and every code converts as libticonv converts it, so that the
// tables and the library cannot drift apart.

#include "base/calculator_text.hpp"
#include "tests/support/ticonv_reference.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kReplacement = '?'; // what libticonv gives for a character it cannot convert
constexpr unsigned char kFirstTextCode = 0x20;
constexpr unsigned char kDeleteCode = 0x7F;
constexpr int kFirstCode = 1;
constexpr int kLastCode = 255;
constexpr std::size_t kDifferencesShown = 20;

struct Conversion {
    CalculatorCharacter kind;
    unsigned char code; // when stored or a control code
    bool operator==(const Conversion&) const = default;
};

// What a character becomes by libticonv's conversion of it alone: exactly
// one code, and not the replacement for a character it cannot convert.
Conversion LibticonvConversion(char32_t character) {
    const std::optional<std::string> codes = TiconvCodesOfCharacter(character);
    if (!codes || codes->size() != 1 || ((*codes)[0] == kReplacement && character != U'?')) {
        return {CalculatorCharacter::Missing, 0};
    }
    const auto code = static_cast<unsigned char>((*codes)[0]);
    const bool control = code < kFirstTextCode || code == kDeleteCode;
    return {control ? CalculatorCharacter::ControlCode : CalculatorCharacter::Stored, code};
}

Conversion TableConversion(char32_t character) {
    unsigned char code = 0;
    const CalculatorCharacter kind = CalculatorCodeOf(character, code);
    return {kind, kind == CalculatorCharacter::Missing ? static_cast<unsigned char>(0) : code};
}

// libticonv's reading of codes as UTF-8; codes it could not read were shown
// as Latin-1.
std::string LibticonvText(const std::string& codes) {
    return TiconvUtf8OfCodes(codes).value_or(Latin1AsUtf8(codes));
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (const char byte : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X ", static_cast<unsigned char>(byte));
        hex += two;
    }
    return hex;
}

std::string Codes(std::initializer_list<int> codes) {
    std::string text;
    for (const int code : codes) {
        text.push_back(static_cast<char>(code));
    }
    return text;
}

TEST(CharsetTable, EveryCharacterBecomesWhatLibticonvMakesOfIt) {
    std::vector<char32_t> differing;
    std::size_t stored = 0;
    for (char32_t character = 1; character <= kLargestCharacter; ++character) {
        if (character >= kFirstSurrogate && character <= kLastSurrogate) {
            continue;
        }
        const Conversion expected = LibticonvConversion(character);
        if (TableConversion(character) != expected) {
            differing.push_back(character);
        }
        stored += expected.kind == CalculatorCharacter::Stored ? 1 : 0;
    }
    std::string shown;
    for (std::size_t i = 0; i < differing.size() && i < kDifferencesShown; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X ", static_cast<unsigned>(differing[i]));
        shown += name;
    }
    EXPECT_TRUE(differing.empty()) << differing.size() << " characters differ: " << shown;
    // libticonv did convert: the printable ASCII and more, not only "none".
    EXPECT_GT(stored, 95u);
}

TEST(CharsetTable, EveryCodeAndPairOfCodesReadsAsLibticonvReadsThem) {
    for (int first = kFirstCode; first <= kLastCode; ++first) {
        const std::string alone = Codes({first});
        ASSERT_EQ(CalculatorCodesAsUtf8(alone), LibticonvText(alone)) << Hex(alone);
        for (int second = kFirstCode; second <= kLastCode; ++second) {
            const std::string pair = Codes({first, second});
            ASSERT_EQ(CalculatorCodesAsUtf8(pair), LibticonvText(pair)) << Hex(pair);
        }
    }
}

TEST(CharsetTable, LongerCodesReadAsLibticonvReadsThem) {
    std::string everyCode;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        everyCode.push_back(static_cast<char>(code));
    }
    const std::string cases[] = {
        "",
        "Piste 1",
        everyCode,
        std::string(everyCode.rbegin(), everyCode.rend()),
        Codes({0x9A, 0x9B, 0x9A, 0x95, 0x97, 0x95}), // two characters, and above U+FFFF
        Codes({'r', 0x8C, 0x00, 0xE9}),              // a 0 ends the text
        Codes({0x00, 0x8C}),
        Codes({0x01, 0x7F, 0x0B, 0x20}), // control codes
    };
    for (const std::string& codes : cases) {
        EXPECT_EQ(CalculatorCodesAsUtf8(codes), LibticonvText(codes)) << Hex(codes);
    }
}

} // namespace
