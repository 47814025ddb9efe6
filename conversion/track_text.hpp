// SPDX-License-Identifier: GPL-2.0-or-later
// What a track keeps of the name and the comment a user gives, in one place for
// every program that makes tracks, whether the text was typed at a question or
// given on the command line.
#pragma once

#include "console/console.hpp"

#include <cstddef>
#include <string>
#include <string_view>

enum class TrackText { Name, Comment };

constexpr std::size_t kTrackNameLimit = 8;                   // characters of the name kept
constexpr std::size_t kTrackCommentLimit = kAnswerLineLimit; // the most a question takes

// The text as the track stores it: a name's first 8 characters, a comment
// whole. False, with the problem in words, when the text holds a character
// that no answer line takes (a control character: codes 0 to 31 and 127), or
// a comment longer than an answer line.
bool StoredTrackText(TrackText kind, std::string_view given, std::string& stored,
                     std::string& problem);
