// SPDX-License-Identifier: GPL-2.0-or-later
// libticonv's own conversions between Unicode and the TI-89's codes.

#include "tests/support/ticonv_reference.hpp"

// libticonv's header is C: its one "restrict" is C++'s __restrict.
#define restrict __restrict
#include <ticonv.h>
#undef restrict

namespace {

// UTF-16 carries a character above U+FFFF as its offset from 0x10000, a 20-bit number split into
// ten bits for each surrogate.
constexpr char32_t kFirstAbovePlane = 0x10000;
constexpr unsigned short kHighSurrogate = 0xD800;
constexpr unsigned short kLowSurrogate = 0xDC00;
constexpr int kSurrogateBits = 10;
constexpr char32_t kLowSurrogateMask = 0x3FF;

} // namespace

std::optional<std::string> TiconvCodesOfCharacter(char32_t character) {
    unsigned short utf16[3] = {}; // one unit or a pair, and the end
    // U+1F600 leaves 0xF600 above the plane: the upper bits 0x3D give 0xD83D, the lower ten 0x200
    // give 0xDE00.
    if (character >= kFirstAbovePlane) {
        const char32_t above = character - kFirstAbovePlane;
        utf16[0] = static_cast<unsigned short>(kHighSurrogate + (above >> kSurrogateBits));
        utf16[1] = static_cast<unsigned short>(kLowSurrogate + (above & kLowSurrogateMask));
    } else {
        utf16[0] = static_cast<unsigned short>(character);
    }
    char* converted = ticonv_charset_utf16_to_ti(CALC_TI89, utf16);
    if (converted == nullptr) {
        return std::nullopt;
    }
    // Copied first, because the buffer is libticonv's and goes back through its own free function.
    std::string codes(converted);
    ticonv_ti_free(converted);
    return codes;
}

std::optional<std::string> TiconvUtf8OfCodes(std::string_view codes) {
    // A string_view need not end in a zero, which the C call relies on to find the end.
    const std::string terminated(codes);
    unsigned short* utf16 = ticonv_charset_ti_to_utf16(CALC_TI89, terminated.c_str());
    if (utf16 == nullptr) {
        return std::nullopt;
    }
    char* utf8 = ticonv_utf16_to_utf8(utf16);
    // Freed ahead of the null check, so that a failed second step does not leak the UTF-16 text.
    ticonv_utf16_free(utf16);
    if (utf8 == nullptr) {
        return std::nullopt;
    }
    std::string text(utf8);
    ticonv_utf8_free(utf8);
    return text;
}
