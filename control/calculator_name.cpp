// SPDX-License-Identifier: GPL-2.0-or-later
// The calculator's rules for a variable's name, held against the track's name.

#include "control/calculator_name.hpp"

#include "base/escape.hpp"
#include "base/file_system.hpp"
#include "base/paths.hpp"
#include "conversion/track_text.hpp"

#include <algorithm>

namespace {

// A letter, or a byte of a character beyond ASCII: those are the
// calculator's own characters (the line editor takes no other), its Greek and
// accented letters among them, and they are left to the calculator to judge.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The first byte of a character in UTF-8.
bool StartsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

// A name like this one that the calculator can type: lower case, letters,
// digits and "_" only, a letter first, at most 8 characters.
std::string TypableName(std::string_view name) {
    std::string typable;
    std::size_t characters = 0;
    for (const char c : FileNameOf(name)) {
        const char lower = IsCapital(c) ? static_cast<char>(c - 'A' + 'a') : c;
        const bool kept = IsLetter(lower) || (!typable.empty() && (IsDigit(c) || c == '_'));
        if (kept && StartsCharacter(c)) {
            ++characters;
        }
        if (kept && characters <= kTrackNameLimit) {
            typable += lower;
        }
    }
    return typable.empty() ? "track" : typable;
}

// Why the calculator could not type the name; empty when it could.
std::string UntypableReasons(std::string_view name) {
    std::string reasons;
    const auto add = [&reasons](const char* reason) {
        reasons += (reasons.empty() ? "" : "; ") + std::string(reason);
    };
    const std::size_t nameStart = NameStart(name);
    if (nameStart != 0) {
        add(("its names hold no " + Quoted(name.substr(nameStart - 1, 1))).c_str());
    }
    if (!name.empty() && !IsLetter(name[0])) {
        add("its names begin with a letter");
    }
    if (std::any_of(name.begin(), name.end(), [](char c) {
            return !IsLetter(c) && !IsDigit(c) && c != '_' && !IsPathSeparator(c);
        })) {
        add("its names hold only letters, digits and \"_\"");
    }
    if (std::any_of(name.begin(), name.end(), IsCapital)) {
        add("it keeps its names in lower case");
    }
    return reasons;
}

} // namespace

std::string CalculatorNameNote(std::string_view trackName) {
    const std::string typable = TypableName(trackName);
    if (trackName.empty()) {
        return "note: the track has no name, so the file is \".89s\" and its calculator variable "
               "has no name either, which the calculator cannot type; for a name it can type, "
               "answer " +
               Quoted(typable);
    }
    const std::string reasons = UntypableReasons(trackName);
    if (reasons.empty()) {
        return "";
    }
    const std::string quoted = Quoted(trackName);
    std::string mend = "for a name it can type, answer " + Quoted(typable);
    if (NameStart(trackName) != 0) {
        const std::string directory = FolderOf(std::string(trackName));
        // A folder that is not there yet is made first, or the advice leads nowhere.
        const bool exists = IsDirectoryPath(directory);
        mend = "to put the track in " + Quoted(directory) + " under a name it can type, " +
               (exists ? "run vt_conv in " + Quoted(directory)
                       : "make that folder (it does not exist), run vt_conv in it") +
               " and answer " + Quoted(typable);
    }
    return "note: the track's name " + quoted +
           " is also its calculator variable's name, which the calculator cannot type (" + reasons +
           "); " + mend;
}
