// SPDX-License-Identifier: GPL-2.0-or-later
// The calculator's character set through libticonv, and the UTF-8 and Latin-1
// decoding around it.

#include "base/calculator_text.hpp"

#include "base/shared_library.hpp"

#include <cctype>
#include <cstdint>
#include <cstdlib>

// libticonv's header is C: its one "restrict" is C++'s __restrict. Only its
// declarations are used: the library itself is opened when first needed.
#define restrict __restrict
#include <ticonv.h>
#undef restrict

namespace {

// libticonv, with GLib under it, takes about a third of a millisecond to load,
// more than converting a small picture takes. Names and comments are nearly
// always printable ASCII, which the calculator's character set holds at the
// same codes, so the library is opened only for a text that has some other
// character, and then once for the run.
constexpr const char* kCharsetLibrary = VT_TICONV_SONAME;

decltype(&ticonv_charset_utf16_to_ti) utf16ToCalculator = nullptr;
decltype(&ticonv_charset_ti_to_utf16) calculatorToUtf16 = nullptr;
decltype(&ticonv_utf16_to_utf8) utf16ToUtf8 = nullptr;
decltype(&ticonv_ti_free) freeCalculatorCodes = nullptr;
decltype(&ticonv_utf16_free) freeUtf16 = nullptr;
decltype(&ticonv_utf8_free) freeUtf8 = nullptr;

constexpr const char* kCharsetPurpose = "the calculator's character set";

template <typename Function>
void FindInCharsetLibrary(void* library, const char* name, Function& function) {
    function = FindFunctionOrStop<Function>(library, name, kCharsetLibrary, kCharsetPurpose);
}

void OpenCharsetLibrary() {
    if (freeUtf8 != nullptr) {
        return; // every function was found before
    }
    void* library = OpenLibraryOrStop(kCharsetLibrary, kCharsetPurpose);
    FindInCharsetLibrary(library, "ticonv_charset_utf16_to_ti", utf16ToCalculator);
    FindInCharsetLibrary(library, "ticonv_charset_ti_to_utf16", calculatorToUtf16);
    FindInCharsetLibrary(library, "ticonv_utf16_to_utf8", utf16ToUtf8);
    FindInCharsetLibrary(library, "ticonv_ti_free", freeCalculatorCodes);
    FindInCharsetLibrary(library, "ticonv_utf16_free", freeUtf16);
    FindInCharsetLibrary(library, "ticonv_utf8_free", freeUtf8);
}

// Printable ASCII, from the space to the tilde, is the calculator's own at the
// same codes, both ways.
bool IsPrintableAscii(char32_t character) {
    return character >= 0x20 && character < 0x7F;
}

// The model whose character set a track's texts are in: the TI-89 and TI-92
// share it.
constexpr CalcModel kTrackModel = CALC_TI89;

constexpr unsigned char kFirstTextCode = 0x20;
constexpr unsigned char kDeleteCode = 0x7F;
constexpr char kReplacement = '?'; // what libticonv gives for a character it cannot convert

bool NamesUtf8(std::string_view locale) {
    std::string lower;
    for (const char c : locale) {
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

TextEncoding LocaleTextEncoding() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return NamesUtf8(value) ? TextEncoding::Utf8 : TextEncoding::Latin1;
        }
    }
    return TextEncoding::Latin1;
}

CalculatorCharacter CalculatorCodeOf(char32_t character, unsigned char& code) {
    if (IsPrintableAscii(character)) {
        code = static_cast<unsigned char>(character);
        return CalculatorCharacter::Stored;
    }
    // UTF-16 for libticonv: one unit, or a surrogate pair above the first plane.
    unsigned short utf16[3] = {};
    if (character > 0xFFFF) {
        const char32_t above = character - 0x10000;
        utf16[0] = static_cast<unsigned short>(0xD800 + (above >> 10));
        utf16[1] = static_cast<unsigned short>(0xDC00 + (above & 0x3FF));
    } else {
        utf16[0] = static_cast<unsigned short>(character);
    }
    if (character == 0) {
        return CalculatorCharacter::ControlCode;
    }
    OpenCharsetLibrary();
    char* converted = utf16ToCalculator(kTrackModel, utf16);
    if (converted == nullptr) {
        return CalculatorCharacter::Missing;
    }
    const std::string_view codes(converted);
    const bool single = codes.size() == 1;
    code = single ? static_cast<unsigned char>(codes[0]) : 0;
    freeCalculatorCodes(converted);
    if (!single || (code == kReplacement && character != U'?')) {
        return CalculatorCharacter::Missing;
    }
    if (code < kFirstTextCode || code == kDeleteCode) {
        return CalculatorCharacter::ControlCode;
    }
    return CalculatorCharacter::Stored;
}

bool NextUtf8Character(std::string_view text, std::size_t& at, char32_t& character) {
    if (at >= text.size()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0; // the least value of that length: shorter forms are refused
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return false;
    }
    if (text.size() - at < length) {
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(next)) {
            return false;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < smallest || value > kLargestCharacter ||
        (value >= kFirstSurrogate && value <= kLastSurrogate)) {
        return false;
    }
    character = value;
    at += length;
    return true;
}

void AppendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (c >> 12)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (c >> 18)));
        text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string Latin1AsUtf8(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        AppendUtf8(text, static_cast<unsigned char>(byte));
    }
    return text;
}

std::string TextAsUtf8(std::string_view bytes, TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? std::string(bytes) : Latin1AsUtf8(bytes);
}

std::string CalculatorCodesAsUtf8(std::string_view codes) {
    bool ascii = true;
    for (const char code : codes) {
        ascii = ascii && IsPrintableAscii(static_cast<unsigned char>(code));
    }
    if (ascii) {
        return std::string(codes);
    }
    OpenCharsetLibrary();
    const std::string terminated(codes);
    unsigned short* utf16 = calculatorToUtf16(kTrackModel, terminated.c_str());
    if (utf16 == nullptr) {
        return Latin1AsUtf8(codes);
    }
    char* utf8 = utf16ToUtf8(utf16);
    freeUtf16(utf16);
    if (utf8 == nullptr) {
        return Latin1AsUtf8(codes);
    }
    std::string text(utf8);
    freeUtf8(utf8);
    return text;
}

std::size_t FirstControlCode(std::string_view codes) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto code = static_cast<unsigned char>(codes[i]);
        if (code < 0x20 || code == 0x7F) {
            return i;
        }
    }
    return std::string_view::npos;
}
