// SPDX-License-Identifier: GPL-2.0-or-later
// Names of files and the command line on Windows. "\" and "/" both separate
// folders; a path may begin with a drive ("C:\", or "C:" for that drive's
// current folder), a share ("\\server\share\") or the system's own forms
// ("\\?\", "\\.\"). Windows keeps the names of its devices (CON, NUL, COM1...)
// in every folder, forbids some characters in a name and drops a dot or a
// blank at a name's end: such a name is refused by the rule it breaks, before
// any work. Commands are typed into cmd, and the programs split their command
// line as CommandLineToArgvW does; a command word is quoted for both.

#include "base/paths.hpp"

#include "base/escape.hpp"
#include "base/status.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithDrive(std::string_view path) {
    return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':';
}

bool SeparatorAt(std::string_view path, std::size_t at) {
    return at < path.size() && IsPathSeparator(path[at]);
}

// Behind the next separator from at, or the end.
std::size_t BehindNextSeparator(std::string_view path, std::size_t at) {
    while (at < path.size() && !IsPathSeparator(path[at])) {
        ++at;
    }
    return at < path.size() ? at + 1 : at;
}

// The part of a path that says where it begins rather than naming a folder
// or a file: "C:\", "C:", "\", "\\server\share\", "\\?\C:\",
// "\\?\UNC\server\share\", "\\.\".
std::size_t RootLength(std::string_view path) {
    if (SeparatorAt(path, 0) && SeparatorAt(path, 1)) {
        std::size_t at = 2;
        if (path.size() > 3 && (path[2] == '?' || path[2] == '.') && SeparatorAt(path, 3)) {
            at = 4;
            const std::string_view rest = path.substr(at);
            if (rest.size() >= 4 && Upper(rest[0]) == 'U' && Upper(rest[1]) == 'N' &&
                Upper(rest[2]) == 'C' && IsPathSeparator(rest[3])) {
                at += 4; // a share follows
            } else if (StartsWithDrive(rest)) {
                return SeparatorAt(path, at + 2) ? at + 3 : at + 2;
            } else {
                return at; // a device's own name follows
            }
        }
        return BehindNextSeparator(path, BehindNextSeparator(path, at)); // server, share
    }
    if (StartsWithDrive(path)) {
        return SeparatorAt(path, 2) ? 3 : 2;
    }
    return SeparatorAt(path, 0) ? 1 : 0;
}

// The characters Windows allows in no name, beside the separators and the
// control characters.
constexpr std::string_view kForbiddenCharacters = "<>:\"|?*";

// The names Windows keeps for its devices, with any extension.
constexpr std::array<std::string_view, 22> kDeviceNames{
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// The device a name stands for ("con.png" and "NUL " stand for CON and NUL);
// empty when it names none.
std::string DeviceNamed(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    for (char& c : stem) {
        c = Upper(c);
    }
    for (const std::string_view device : kDeviceNames) {
        if (stem == device) {
            return stem;
        }
    }
    return {};
}

// The rule one name of a path (a folder's or the file's) breaks.
NameRule RuleBrokenByName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return NameRule{};
    }
    const std::string quoted = "the name " + Quoted(name);
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", byte);
            return NameRule{kStatusPathNotFound, quoted + " holds the control character " + code +
                                                     ", and Windows allows none in a name"};
        }
        if (kForbiddenCharacters.find(c) != std::string_view::npos) {
            return NameRule{kStatusPathNotFound,
                            quoted + " holds " + Quoted(std::string(1, c)) +
                                ", and Windows allows none of < > : \" | ? * in a name"};
        }
    }
    const std::string device = DeviceNamed(name);
    if (!device.empty()) {
        return NameRule{kStatusAccessDenied,
                        quoted + " is the device " + device +
                            " on Windows, in every folder and with any extension (Windows keeps "
                            "CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 for its devices)"};
    }
    if (name.back() == '.' || name.back() == ' ') {
        std::string_view kept = name;
        while (!kept.empty() && (kept.back() == '.' || kept.back() == ' ')) {
            kept.remove_suffix(1);
        }
        return NameRule{kStatusPathNotFound,
                        quoted + " ends in " + (name.back() == '.' ? "a dot" : "a blank") +
                            ", which Windows drops: it would be written as " + Quoted(kept)};
    }
    return NameRule{};
}

// Characters cmd reads as they are, in any word of a command.
bool IsPlainForCmd(char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80 ||
           std::string_view("_.,:=@+-\\/#$~[]{}'").find(c) != std::string_view::npos;
}

} // namespace

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

std::size_t NameStart(std::string_view path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator != std::string_view::npos) {
        return separator + 1;
    }
    return StartsWithDrive(path) ? 2 : 0;
}

std::string FolderOf(const std::string& path) {
    const std::size_t start = NameStart(path);
    if (start == 0) {
        return ".";
    }
    // The separators behind the folder go, but the root's own stays: "C:\", "\".
    const std::size_t root = std::min(RootLength(path), start);
    std::size_t end = start;
    while (end > root && IsPathSeparator(path[end - 1])) {
        --end;
    }
    return path.substr(0, end);
}

NameRule BrokenNameRule(std::string_view path) {
    std::size_t at = RootLength(path);
    while (at < path.size()) {
        const std::size_t next = BehindNextSeparator(path, at);
        const std::size_t end = SeparatorAt(path, next - 1) ? next - 1 : next;
        const NameRule rule = RuleBrokenByName(path.substr(at, end - at));
        if (!rule.words.empty()) {
            return rule;
        }
        at = next;
    }
    return NameRule{};
}

// The word is quoted for the program's splitting of the line (a backslash
// before a quote doubled, a quote in the text as \") and for cmd, which reads
// "%NAME%" as a variable anywhere and &, |, <, >, ^, ( and ) as its own outside
// what it takes for quotes (it counts every quote, \" too). So "%" stands
// outside the quotes with a quote between any two (no variable's name holds
// one, so cmd leaves them alone, at its prompt and under cmd /c alike), and
// where a quote in the text has turned cmd's count, its characters are
// escaped by "^". Such a quote turns the count for the rest of the line: a
// text that can hold one (a comment) is the line's last word.
std::string CommandWord(std::string_view text) {
    if (!text.empty() &&
        std::all_of(text.begin(), text.end(), [](char c) { return IsPlainForCmd(c); })) {
        return std::string(text);
    }
    // No word of cmd carries what acts on a terminal: that is written out.
    const std::string shown = IsHarmlessText(text) ? std::string(text) : EscapedText(text);
    std::string word;
    bool quoted = false;         // within the program's quotes
    bool cmdQuoted = false;      // within what cmd takes for quotes
    std::size_t backslashes = 0; // in a row, just before this character
    const auto quote = [&] {
        word += '"';
        cmdQuoted = !cmdQuoted;
    };
    const auto closeQuotes = [&] {
        if (quoted) {
            word.append(backslashes, '\\');
            quote();
            quoted = false;
        }
        backslashes = 0;
    };
    for (const char c : shown) {
        if (c == '%') {
            closeQuotes();
            if (word.empty()) {
                quote(); // an empty pair, so that a "%" of a word before is parted from this one
                quote();
            }
            word += '%';
            continue;
        }
        if (!quoted) {
            quote();
            quoted = true;
        }
        if (c == '"') {
            word.append(backslashes + 1, '\\');
            quote();
            backslashes = 0;
            continue;
        }
        if (!cmdQuoted && std::string_view("&|<>^()").find(c) != std::string_view::npos) {
            word += '^';
        }
        word += c;
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    if (word.empty()) {
        return "\"\"";
    }
    closeQuotes();
    return word;
}

std::string ProgramFile(const std::string& startedAs) {
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (length == 0) {
            return startedAs;
        }
        if (length < file.size()) {
            file.resize(length);
            break;
        }
        file.resize(file.size() * 2);
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, file.data(), static_cast<int>(file.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, file.data(), static_cast<int>(file.size()), path.data(), size,
                        nullptr, nullptr);
    return path.empty() ? startedAs : path;
}

const char* const kProgramFileSuffix = ".exe";

std::string ManualLine(std::string_view program) {
    return "The manual: README.txt, in the folder of " + std::string(program) + ".exe.\n";
}
