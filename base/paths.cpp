// SPDX-License-Identifier: GPL-2.0-or-later
// What is built on the platform's path rules, the same everywhere.

#include "base/paths.hpp"

namespace {

// The longest name a folder takes: 255 bytes on Linux, 255 UTF-16 units on
// Windows (a character never takes more units than UTF-8 bytes).
constexpr std::size_t kLongestName = 255;
// What the temporary name adds to the target's: a dot before it, a dot and
// six letters behind.
constexpr std::size_t kSuffixLetters = 6;
constexpr std::size_t kAddedCharacters = 2 + kSuffixLetters;

// The name without its last count characters (whole UTF-8 characters; a byte
// that starts none counts as one).
std::string_view WithoutLastCharacters(std::string_view name, std::size_t count) {
    std::size_t end = name.size();
    while (count > 0 && end > 0) {
        --end;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
            --end;
        }
        --count;
    }
    return name.substr(0, end);
}

} // namespace

std::string TemporaryNameBeside(std::string_view target, std::mt19937& random) {
    const std::size_t start = NameStart(target);
    std::string_view name = target.substr(start);
    // Eight characters fewer take fewer bytes and fewer UTF-16 units than the
    // eight added, so the temporary name is never longer than the target's.
    if (name.size() + kAddedCharacters > kLongestName) {
        name = WithoutLastCharacters(name, kAddedCharacters);
    }
    constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string suffix;
    for (std::size_t i = 0; i < kSuffixLetters; ++i) {
        suffix += kLetters[pick(random)];
    }
    return std::string(target.substr(0, start)) + "." + std::string(name) + "." + suffix;
}
