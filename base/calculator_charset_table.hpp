// SPDX-License-Identifier: GPL-2.0-or-later
// The calculator's character set (the TI-89's, which the TI-92 shares) as
// libticonv converts it, kept as fixed tables so that no run needs libticonv.
// The tables themselves, in calculator_charset_table.cpp, are made by
// tests/tools/make_charset_table.cpp from libticonv's own conversions.
#pragma once

#include <cstddef>
#include <span>

// A Unicode character and the one calculator code it becomes.
struct CharacterCode {
    char32_t character;
    unsigned char code;
};

// Every character that becomes exactly one calculator code, control codes
// included, sorted by character; any other character the calculator lacks.
extern const std::span<const CharacterCode> kCharacterCodes;

// The calculator's codes are bytes; 0 ends a text and stands for nothing.
constexpr std::size_t kCalculatorCodeCount = 256;
// The most UTF-8 bytes one code's text takes: a character above U+FFFF.
constexpr std::size_t kLongestCodeText = 4;

// The UTF-8 text of each code, NUL-terminated; that of code 0 is empty.
// Codes convert one by one: a string of codes reads as their texts in turn.
extern const char kCodeTexts[kCalculatorCodeCount][kLongestCodeText + 1];
