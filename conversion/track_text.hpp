// SPDX-License-Identifier: GPL-2.0-or-later
// What a track keeps of the name and the comment a user gives, in one place for
// every program that makes tracks, whether the text was typed at a question or
// given on the command line.
#pragma once

#include "base/calculator_text.hpp"
#include "base/track_layout.hpp"

#include <cstddef>
#include <string>
#include <string_view>

constexpr std::size_t kTrackNameLimit = kVariableNameWidth; // characters of the name kept
constexpr std::size_t kTrackCommentLimit = kLongestComment; // the most a question takes

// A name or comment in its two forms.
struct TrackTextForms {
    std::string utf8;  // as given, a name cut to its first 8 characters: the file's name
    std::string codes; // the same characters in the calculator's character set, as stored
};

// The text as the track stores it: a name's first 8 characters, a comment
// whole, each character converted from UTF-8 into the calculator's character
// set, so that the calculator shows what was typed. False, with the problem in
// words, when the text is not UTF-8, holds a character that no answer line
// takes (a control character, or one the calculator lacks), is a comment
// longer than an answer line.
bool StoredTrackText(TrackText kind, std::string_view given, TrackTextForms& text,
                     std::string& problem);

// A text a track already holds, kept byte for byte: each byte is one of the
// calculator's characters (a name's first 8 are kept), and its UTF-8 form is
// libticonv's reading of them. False when StoredTextFaultOf finds a fault,
// the one judgement that vt_inspect's checks make too; a name that cannot
// name a file (with a folder, a blank, a "-" first) only when namesFile says
// that it is to name the track's file.
bool KeptTrackCodes(TrackText kind, std::string_view codes, bool namesFile, TrackTextForms& text,
                    std::string& problem);
