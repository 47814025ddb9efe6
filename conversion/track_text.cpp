// SPDX-License-Identifier: GPL-2.0-or-later
// The track's name and comment as stored.

#include "conversion/track_text.hpp"

#include "base/calculator_text.hpp"
#include "base/escape.hpp"

#include <cstdio>

namespace {

// Made when a line is, not before the program starts: an allocation that
// fails then could not be told in words.
std::string WhatTextTakes() {
    return std::string("names and comments take the characters of ") + kStoredTextCodes;
}
// A name taken from a track names its file in the current folder, on every system.
std::string WhatNameIs() {
    return std::string("a name taken from a track is ") + kStoredNameForm;
}

const char* TextLabel(TrackText kind) {
    return kind == TrackText::Name ? "the name" : "the comment";
}

// The format must take an unsigned and then a size_t, in that order, as in %02X and %zu; the
// compiler cannot check it here. Text beyond 127 characters would be cut.
std::string Formatted(const char* format, unsigned value, std::size_t at) {
    char text[128];
    std::snprintf(text, sizeof text, format, value, at);
    return text;
}

// The problem with the character at the given place, in words.
std::string CharacterProblem(TrackText kind, std::string_view character, char32_t value,
                             CalculatorCharacter found, unsigned char code, std::size_t at) {
    const std::string label = TextLabel(kind);
    // A control character is told by its number alone, since quoting it would put nothing readable
    // in the message: a tab in third place is 0x09 at character 3.
    if (value < 0x20 || value == 0x7F) {
        return label +
               Formatted(" holds the control character 0x%02X at character %zu: ", value, at) +
               WhatTextTakes();
    }
    const std::string shown =
        " holds " + Quoted(character) + Formatted(" (U+%04X) at character %zu, ", value, at);
    // The code is put in the message only in this case; for a character the calculator lacks there
    // is none to show.
    if (found == CalculatorCharacter::ControlCode) {
        char control[64];
        std::snprintf(control, sizeof control,
                      "which the calculator has only as the control code 0x%02X: ", code);
        return label + shown + control + WhatTextTakes();
    }
    return label + shown +
           "which the calculator's character set does not have: names and comments take the "
           "calculator's own characters";
}

// The fault StoredTextFaultOf found, in words.
std::string FaultProblem(TrackText kind, std::string_view codes, StoredTextFault fault) {
    const std::string label = TextLabel(kind);
    // A position at or past the end gives 0 instead of reading outside the text. The cast keeps
    // codes from 0x80 up positive where char is signed, so that they print as two hex digits.
    const auto code = static_cast<unsigned char>(fault.at < codes.size() ? codes[fault.at] : 0);
    // Positions count from 0 in the fault and from 1 in the messages, hence the + 1 in the cases
    // that name a place.
    switch (fault.flaw) {
    case StoredTextFlaw::ControlCode:
        return label +
               Formatted(" holds the control character 0x%02X at character %zu: ", code,
                         fault.at + 1) +
               WhatTextTakes();
    case StoredTextFlaw::FolderSign:
        return label + " " + Quoted(CalculatorCodesAsUtf8(codes)) + " holds " +
               Quoted(std::string(1, static_cast<char>(code))) + " at character " +
               std::to_string(fault.at + 1) + ": " + WhatNameIs();
    case StoredTextFlaw::FolderName:
        return label + " is " + Quoted(CalculatorCodesAsUtf8(codes)) + ": " + WhatNameIs();
    case StoredTextFlaw::Blank:
        return label + " " + Quoted(CalculatorCodesAsUtf8(codes)) + " holds a blank at character " +
               std::to_string(fault.at + 1) + ": " + WhatNameIs();
    case StoredTextFlaw::OptionSign:
        return label + " " + Quoted(CalculatorCodesAsUtf8(codes)) +
               " begins with \"-\": " + WhatNameIs();
    case StoredTextFlaw::TooLong:
        return label + " is " + std::to_string(codes.size()) +
               " characters long, and a track's comment holds at most " +
               std::to_string(kTrackCommentLimit);
    case StoredTextFlaw::None:
        break;
    }
    return label + " is sound";
}

} // namespace

// Checks the whole text, even the part of a name that is not kept: a bad twelfth character refuses
// the name. The forms are built in a local and handed over only at the end, so on failure text is
// left as it was and only problem is set.
bool StoredTrackText(TrackText kind, std::string_view given, TrackTextForms& text,
                     std::string& problem) {
    const std::size_t limit = kind == TrackText::Name ? kTrackNameLimit : kTrackCommentLimit;
    TrackTextForms made;
    std::size_t characters = 0;
    std::size_t at = 0;
    while (at < given.size()) {
        // NextUtf8Character moves at past the character it reads, so from is needed to cut out
        // that character's bytes, or to name the byte where reading failed.
        const std::size_t from = at;
        char32_t value = 0;
        if (!NextUtf8Character(given, at, value)) {
            problem = TextLabel(kind) +
                      Formatted(" is not UTF-8 text: the byte 0x%02X at byte %zu begins no whole "
                                "character",
                                static_cast<unsigned char>(given[from]), from + 1);
            return false;
        }
        // Counts characters, not bytes, since the limits and the places in the messages are in
        // characters: an é takes two bytes of UTF-8 but counts once.
        ++characters;
        unsigned char code = 0;
        const CalculatorCharacter found = CalculatorCodeOf(value, code);
        if (found != CalculatorCharacter::Stored) {
            problem = CharacterProblem(kind, given.substr(from, at - from), value, found, code,
                                       characters);
            return false;
        }
        // Both forms grow together, one code for each character kept, so they stay the same text.
        // Of a ten-character name, characters 9 and 10 are checked but not added.
        if (characters <= limit) {
            made.utf8.append(given.substr(from, at - from));
            made.codes.push_back(static_cast<char>(code));
        }
    }
    // Tested after the loop so that the message can give the full length; a bad character anywhere
    // is therefore reported before an excess of length.
    if (kind == TrackText::Comment && characters > kTrackCommentLimit) {
        problem = std::string(TextLabel(kind)) + " is " + std::to_string(characters) +
                  " characters long, and a track's comment holds at most " +
                  std::to_string(kTrackCommentLimit);
        return false;
    }
    text = made;
    return true;
}

bool KeptTrackCodes(TrackText kind, std::string_view codes, bool namesFile, TrackTextForms& text,
                    std::string& problem) {
    // The name is cut before it is judged, so a fault past its eighth byte does not count, unlike
    // in StoredTrackText.
    const std::string_view kept =
        kind == TrackText::Name ? codes.substr(0, kTrackNameLimit) : codes;
    const StoredTextFault fault = StoredTextFaultOf(kind, kept);
    // A flaw that only spoils a file name is passed over when namesFile is false; any other flaw
    // refuses the text either way.
    if (fault.flaw != StoredTextFlaw::None && (namesFile || !IsFileNameFlaw(fault.flaw))) {
        problem = FaultProblem(kind, kept, fault);
        return false;
    }
    text.codes = std::string(kept);
    text.utf8 = CalculatorCodesAsUtf8(text.codes);
    return true;
}
