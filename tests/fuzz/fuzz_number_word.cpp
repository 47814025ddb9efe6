// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the number words of the laps and start angle answers, against
// a second reading of the same rules built on strtoull.
//
// A word is an optional "+" or "-", then decimal digits or "$" and hexadecimal
// digits; decimal values lie in -2147483648 to 2147483647, hexadecimal ones
// fit in 32 bits, and the result is the low 16 bits as a signed number; the
// whole reading gives the value itself.

#include "console/line_editor.hpp"
#include "console/number_word.hpp"
#include "console/questions.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct Reading {
    bool accepted = false;
    std::int16_t value = 0;
    long long whole = 0;
};

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The digits without their leading zeros, and strtoull on what is left: no
// sign, blank or "0x" of strtoull's own ever reaches it.
Reading ReferenceReading(std::string_view word) {
    Reading reading;
    std::size_t at = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        ++at;
    }
    const bool hexadecimal = at < word.size() && word[at] == '$';
    if (hexadecimal) {
        ++at;
    }
    const std::string_view digits = word.substr(at);
    if (digits.empty()) {
        return reading;
    }
    for (const char c : digits) {
        if (!(hexadecimal ? IsHexDigit(c) : IsDecimalDigit(c))) {
            return reading;
        }
    }
    const std::size_t firstSignificant = digits.find_first_not_of('0');
    const std::string significant = firstSignificant == std::string_view::npos
                                        ? std::string("0")
                                        : std::string(digits.substr(firstSignificant));
    // 20 digits already exceed every accepted value; strtoull needs no more.
    if (significant.size() > 20) {
        return reading;
    }
    errno = 0;
    const unsigned long long magnitude =
        std::strtoull(significant.c_str(), nullptr, hexadecimal ? 16 : 10);
    if (errno == ERANGE) {
        return reading;
    }
    const unsigned long long largest =
        hexadecimal ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    if (magnitude > largest) {
        return reading;
    }
    const long long number =
        negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    reading.accepted = true;
    reading.whole = number;
    reading.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(number & 0xFFFF));
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view word(reinterpret_cast<const char*>(data), size);
    std::int16_t value = 0;
    const bool accepted = ParseNumberWord(word, value);
    const Reading expected = ReferenceReading(word);
    if (accepted != expected.accepted || (accepted && value != expected.value)) {
        std::fprintf(stderr,
                     "fuzz_number_word: \"%.*s\": ParseNumberWord gives %s %d, the reference "
                     "%s %d\n",
                     static_cast<int>(word.size()), word.data(), accepted ? "accepted" : "refused",
                     value, expected.accepted ? "accepted" : "refused", expected.value);
        std::abort();
    }
    std::int64_t whole = 0;
    const bool wholeAccepted = ParseWholeNumberWord(word, whole);
    if (wholeAccepted != expected.accepted || (wholeAccepted && whole != expected.whole)) {
        std::fprintf(stderr,
                     "fuzz_number_word: \"%.*s\": ParseWholeNumberWord gives %s %lld, the "
                     "reference %s %lld\n",
                     static_cast<int>(word.size()), word.data(),
                     wholeAccepted ? "accepted" : "refused", static_cast<long long>(whole),
                     expected.accepted ? "accepted" : "refused", expected.whole);
        std::abort();
    }
    return 0;
}
