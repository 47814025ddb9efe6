// SPDX-License-Identifier: GPL-2.0-or-later
// Escaping text from outside for messages and reports.

#include "base/escape.hpp"

#include "base/calculator_text.hpp"

#include <cstdint>
#include <cstdio>

namespace {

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

// The text as EscapedText shows it; with backslashes, a backslash is written
// out too, for forms that read a backslash as the start of an escape.
std::string Escaped(std::string_view text, bool backslashes) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) {
                AppendHex(out, "\\x%02X", byte);
            } else {
                if (byte == '"' || (backslashes && byte == '\\')) {
                    out += '\\';
                }
                out += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        const std::size_t from = at;
        char32_t character = 0;
        if (!NextUtf8Character(text, at, character)) {
            AppendHex(out, "\\x%02X", byte);
            ++at;
        } else if (IsHarmfulCharacter(character)) {
            AppendHex(out, "\\u%04X", character);
        } else {
            out += text.substr(from, at - from);
        }
    }
    return out;
}

} // namespace

std::string EscapedText(std::string_view text) {
    return Escaped(text, false);
}

bool IsHarmlessText(std::string_view text) {
    std::string unchanged;
    for (const char c : text) {
        if (c == '"') {
            unchanged += '\\';
        }
        unchanged += c;
    }
    return EscapedText(text) == unchanged;
}

std::string Quoted(std::string_view text) {
    return "\"" + EscapedText(text) + "\"";
}

std::string ShellWord(std::string_view text) {
    constexpr std::string_view kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "0123456789_./,:=@%+-";
    if (!text.empty() && text.find_first_not_of(kPlain) == std::string_view::npos) {
        return std::string(text);
    }
    if (IsHarmlessText(text)) {
        std::string quoted = "'";
        for (const char c : text) {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return quoted + "'";
    }
    // Within $'...' the shell reads a backslash as an escape's start, as
    // the written-out bytes are.
    std::string word = "$'";
    for (const char c : Escaped(text, true)) {
        word += c == '\'' ? std::string("\\'") : std::string(1, c);
    }
    return word + "'";
}
