// SPDX-License-Identifier: GPL-2.0-or-later
// The numbers the questions and vt_build's options take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr std::size_t kNumberWordLimit = 32; // characters of a number word that count

// A number word: optional sign, then decimal digits or "$" and hexadecimal
// digits. Gives the low 16 bits as a signed value; false when the word is not
// a number in that form or out of its range.
bool ParseNumberWord(std::string_view word, std::int16_t& value);

// The same word's value whole, as written, before any cut to 16 bits: for a
// value that is checked against a range first.
bool ParseWholeNumberWord(std::string_view word, std::int64_t& value);
