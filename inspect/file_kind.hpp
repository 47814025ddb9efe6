// SPDX-License-Identifier: GPL-2.0-or-later
// What a file given as a track is when it is no link file at all: a picture,
// an empty file, or something else. A link file of any kind is checked as a
// track, field by field; anything else is told apart at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Empty for a file that begins as a link file (or as a track whose signature
// lost a byte or two, whose checks then say so); else the line that says what
// the file is and what to do, naming it as shownName.
std::string NotALinkFile(const std::vector<std::uint8_t>& bytes, std::string_view shownName);
