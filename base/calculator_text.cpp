// SPDX-License-Identifier: GPL-2.0-or-later
// The calculator's character set through its fixed tables, and the UTF-8 and
// Latin-1 decoding around it.

#include "base/calculator_text.hpp"

#include "base/calculator_charset_table.hpp"
#include "base/track_layout.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// Printable ASCII, from the space to the tilde, is the calculator's own at the
// same codes, both ways.
bool IsPrintableAscii(char32_t character) {
    return character >= 0x20 && character < 0x7F;
}

// CalculatorCodeOf and StoredTextFaultOf both take their bounds from these two, so typed
// characters and stored codes are judged by one rule.
constexpr unsigned char kFirstTextCode = 0x20;
constexpr unsigned char kDeleteCode = 0x7F;

// Lowercasing first lets "en_US.UTF-8" and "C.utf8" both match. The cast to unsigned char is
// needed because std::tolower is undefined for negative values other than EOF.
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
        // An empty variable counts as unset. The first one with a value decides alone: LC_ALL=C
        // gives Latin-1 even when LANG names UTF-8.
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
    // Returned before the table search, so code is left unwritten here, as it is for Missing.
    if (character == 0) {
        return CalculatorCharacter::ControlCode;
    }
    // The binary search relies on the table being sorted by character. It stops at the first entry
    // not below the one sought, which may be a different character or the end, hence both tests
    // after it.
    const auto found = std::lower_bound(
        kCharacterCodes.begin(), kCharacterCodes.end(), character,
        [](const CharacterCode& entry, char32_t sought) { return entry.character < sought; });
    if (found == kCharacterCodes.end() || found->character != character) {
        return CalculatorCharacter::Missing;
    }
    code = found->code;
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
    // The lead byte sets the length and the top bits. Bytes 80 to BF only continue a character, C0
    // and C1 could only start overlong forms, and F5 and up would pass U+10FFFF, so they all fall
    // to the last branch.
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
    // The subtraction cannot wrap, since at is below text.size() here.
    if (text.size() - at < length) {
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(next)) {
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // Some bad forms show only in the finished value: E0 80 80 gives 0, below 0x800; ED A0 80
    // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (value < smallest || value > kLargestCharacter ||
        (value >= kFirstSurrogate && value <= kLastSurrogate)) {
        return false;
    }
    // Both results are written only after every check, which keeps at unchanged on failure.
    character = value;
    at += length;
    return true;
}

// The character's range is the caller's to keep; nothing is checked here. U+00E9 becomes C3 A9:
// 0xC0 | 3, then 0x80 | 0x29.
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
        // A Latin-1 byte is its own Unicode value. Without the cast, a signed char such as E9
        // would widen to 0xFFFFFFE9.
        AppendUtf8(text, static_cast<unsigned char>(byte));
    }
    return text;
}

std::string TextAsUtf8(std::string_view bytes, TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? std::string(bytes) : Latin1AsUtf8(bytes);
}

std::string CalculatorCodesAsUtf8(std::string_view codes) {
    std::string text;
    for (const char code : codes) {
        if (code == '\0') {
            break; // the end of a text, as libticonv's C strings have it
        }
        text += kCodeTexts[static_cast<unsigned char>(code)];
    }
    return text;
}

StoredTextFault StoredTextFaultOf(TrackText kind, std::string_view codes) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto code = static_cast<unsigned char>(codes[i]);
        if (code < kFirstTextCode || code == kDeleteCode) {
            return {StoredTextFlaw::ControlCode, i};
        }
    }
    if (kind == TrackText::Comment) {
        // A comment of exactly kLongestComment codes passes; in a longer one that number is also
        // the index of the first code too many.
        return codes.size() > kLongestComment
                   ? StoredTextFault{StoredTextFlaw::TooLong, kLongestComment}
                   : StoredTextFault{};
    }
    // The kind of flaw sets the order, not its place: "a b/c" is reported for the "/" at 3, not
    // the blank at 1.
    const std::size_t sign = codes.find_first_of("/\\:");
    if (sign != std::string_view::npos) {
        return {StoredTextFlaw::FolderSign, sign};
    }
    if (codes == "." || codes == "..") {
        return {StoredTextFlaw::FolderName, 0};
    }
    const std::size_t blank = codes.find(' ');
    if (blank != std::string_view::npos) {
        return {StoredTextFlaw::Blank, blank};
    }
    // An empty name passes every test and comes back without a flaw.
    if (!codes.empty() && codes[0] == '-') {
        return {StoredTextFlaw::OptionSign, 0};
    }
    return {};
}
