// SPDX-License-Identifier: GPL-2.0-or-later
// The track's name and comment as stored.

#include "conversion/track_text.hpp"

#include <cstdio>

namespace {

constexpr unsigned char kFirstTextCode = 0x20;
constexpr unsigned char kDelete = 0x7F;

const char* TextLabel(TrackText kind) {
    return kind == TrackText::Name ? "the name" : "the comment";
}

} // namespace

bool StoredTrackText(TrackText kind, std::string_view given, std::string& stored,
                     std::string& problem) {
    for (std::size_t i = 0; i < given.size(); ++i) {
        const auto code = static_cast<unsigned char>(given[i]);
        if (code < kFirstTextCode || code == kDelete) {
            char where[96];
            std::snprintf(where, sizeof where,
                          " holds the control character 0x%02X at character %zu", code, i + 1);
            problem = TextLabel(kind) + std::string(where) +
                      ": names and comments take the characters of codes 32 to 255, 127 excepted";
            return false;
        }
    }
    if (kind == TrackText::Comment && given.size() > kTrackCommentLimit) {
        problem = std::string(TextLabel(kind)) + " is " + std::to_string(given.size()) +
                  " characters long, and a track's comment holds at most " +
                  std::to_string(kTrackCommentLimit);
        return false;
    }
    stored = std::string(kind == TrackText::Name ? given.substr(0, kTrackNameLimit) : given);
    return true;
}
