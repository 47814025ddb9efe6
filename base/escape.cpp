// SPDX-License-Identifier: GPL-2.0-or-later
// Escaping text from outside for messages and reports.

#include "base/escape.hpp"

#include <cstdint>
#include <cstdio>

namespace {

// A well-formed UTF-8 sequence at text[at]: its length and code point, or
// length 0 when the bytes there are not one (overlong forms, surrogates and
// values past U+10FFFF included).
struct Utf8Character {
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
};

Utf8Character DecodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    std::uint32_t least = 0; // the smallest code point this length may carry
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        least = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size()) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {};
        }
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < least || surrogate || codePoint > 0x10FFFF) {
        return {};
    }
    return {length, codePoint};
}

// Characters that a terminal acts on (C1 controls, CSI among them) or that
// change how the rest of the line reads: bidirectional controls, and the
// separators that break a line.
bool IsHarmfulCharacter(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendHex(std::string& out, const char* form, std::uint32_t value) {
    char hex[16];
    std::snprintf(hex, sizeof hex, form, static_cast<unsigned>(value));
    out += hex;
}

} // namespace

std::string EscapedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) {
                AppendHex(out, "\\x%02X", byte);
            } else {
                if (byte == '"' || byte == '\\') {
                    out += '\\';
                }
                out += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        const Utf8Character character = DecodeUtf8(text, at);
        if (character.length == 0) {
            AppendHex(out, "\\x%02X", byte);
            ++at;
        } else if (IsHarmfulCharacter(character.codePoint)) {
            AppendHex(out, "\\u%04X", character.codePoint);
            at += character.length;
        } else {
            out += text.substr(at, character.length);
            at += character.length;
        }
    }
    return out;
}

std::string Quoted(std::string_view text) {
    return "\"" + EscapedText(text) + "\"";
}
