// SPDX-License-Identifier: GPL-2.0-or-later
// The number words that the laps and start angle questions accept.

#include "console/line_editor.hpp"
#include "console/number_word.hpp"
#include "console/questions.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds words to the two number readers and checks which they accept and what they store.
// ParseWholeNumberWord gives the value as written in 64 bits, and ParseNumberWord gives its low 16
// bits read as signed. Both refuse the same kinds of word, and a refused word must leave the
// caller's variable untouched.
struct NumberCase {
    const char* word;
    bool accepted;
    std::int16_t value;
};

// 40000 is above 32767, so it reads as 40000 - 65536 = -25536, and 70000 keeps 70000 - 65536 =
// 4464. Decimal words must fit a signed 32-bit number, while "$" words may use all 32 bits before
// their sign is applied.
const NumberCase kNumberCases[] = {
    {"12", true, 12},
    {"0", true, 0},
    {"-1", true, -1},
    {"+5", true, 5},
    {"40000", true, -25536}, // low 16 bits, read as signed
    {"70000", true, 4464},
    {"2147483647", true, -1},
    {"-2147483648", true, 0},
    {"-32768", true, -32768},
    {"32767", true, 32767},
    {"$7fff", true, 32767},
    {"$7FFF", true, 32767},
    {"$FFFF", true, -1},
    {"-$10", true, -16},
    {"+$a", true, 10},
    {"$FFFFFFFF", true, -1},
    {"$00000000000001", true, 1}, // leading zeros are allowed
    {"0000000000000000000000000000012", true, 12},
    {"2147483648", false, 0}, // above the decimal range
    {"-2147483649", false, 0},
    {"$100000000", false, 0}, // more than 32 bits
    {"abc", false, 0},
    {"12abc", false, 0},
    {"1.5", false, 0},
    {"-", false, 0},
    {"+", false, 0},
    {"$", false, 0},
    {"-$", false, 0},
    {"$G", false, 0},
    {"$-1", false, 0},
    {"--1", false, 0},
    {"12$", false, 0},
    {"0x10", false, 0},
    {"", false, 0},
};

TEST(NumberWord, AcceptsTheDecimalAndDollarHexFormsAndGivesTheLow16Bits) {
    for (const NumberCase& c : kNumberCases) {
        // No row expects 12345, so an accepted word whose value was not stored shows up.
        std::int16_t value = 12345;
        const bool accepted = ParseNumberWord(c.word, value);
        EXPECT_EQ(accepted, c.accepted) << "word \"" << c.word << "\"";
        if (c.accepted && accepted) {
            EXPECT_EQ(value, c.value) << "word \"" << c.word << "\"";
        }
    }
}

// The whole reading gives the value as written, for a value checked against a
// range before it is cut to 16 bits.
TEST(NumberWord, TheWholeReadingGivesTheValueAsWritten) {
    const struct {
        const char* word;
        bool accepted;
        std::int64_t value;
    } cases[] = {
        {"65536", true, 65536},
        {"-65536", true, -65536},
        {"$10000", true, 65536},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, 4294967295},
        {"-$FFFFFFFF", true, -4294967295},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483648},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"+7", true, 7},
        {"1e3", false, 0},
    };
    for (const auto& c : cases) {
        // 99 is no row's value, so it also proves that a refused word stores nothing.
        std::int64_t value = 99;
        EXPECT_EQ(ParseWholeNumberWord(c.word, value), c.accepted) << c.word;
        EXPECT_EQ(value, c.accepted ? c.value : 99) << c.word;
    }
}

TEST(NumberWord, ARefusedWordLeavesTheValueAlone) {
    std::int16_t value = 77;
    // The 9 is a valid digit, so the reader must not store anything before the whole word has
    // passed.
    EXPECT_FALSE(ParseNumberWord("9x", value));
    EXPECT_EQ(value, 77);
}

} // namespace
