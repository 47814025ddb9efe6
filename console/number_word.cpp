// SPDX-License-Identifier: GPL-2.0-or-later
// Number words.

#include "console/number_word.hpp"

// Turns a typed word into an integer in one left-to-right pass: optional sign, optional "$", then
// digits up to the word's end. ParseNumberWord reuses that pass and keeps the low 16 bits; on
// failure neither function writes to value.
bool ParseWholeNumberWord(std::string_view word, std::int64_t& value) {
    std::size_t at = 0;
    bool negative = false;
    if (at < word.size() && (word[at] == '+' || word[at] == '-')) {
        negative = word[at] == '-';
        ++at;
    }
    const bool hexadecimal = at < word.size() && word[at] == '$';
    if (hexadecimal) {
        ++at;
    }
    // An empty word fails here too, as at and the size are both 0.
    if (at == word.size()) {
        return false; // a sign or "$" without digits
    }
    const std::uint64_t base = hexadecimal ? 16 : 10;
    // Decimal numbers run from -2147483648 to 2147483647; hexadecimal ones fit in 32 bits.
    const std::uint64_t largest =
        hexadecimal ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
    std::uint64_t magnitude = 0;
    for (; at < word.size(); ++at) {
        const char c = word[at];
        std::uint64_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (hexadecimal && c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        } else if (hexadecimal && c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        } else {
            return false;
        }
        magnitude = magnitude * base + digit;
        // Checked after each digit, so magnitude fits in 32 bits before the next multiplication
        // and cannot wrap, however long the word.
        if (magnitude > largest) {
            return false;
        }
    }
    const auto whole = static_cast<std::int64_t>(magnitude);
    // The sign also applies to hexadecimal: "-$5A" gives -90.
    value = negative ? -whole : whole;
    return true;
}

bool ParseNumberWord(std::string_view word, std::int16_t& value) {
    std::int64_t whole = 0;
    if (!ParseWholeNumberWord(word, whole)) {
        return false;
    }
    // Larger values wrap instead of failing: 40000 becomes -25536, and "$FFFF" becomes -1.
    value = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint64_t>(whole) & 0xFFFF));
    return true;
}
