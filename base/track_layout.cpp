// SPDX-License-Identifier: GPL-2.0-or-later
// The words for a start position that a track cannot keep.

#include "base/track_layout.hpp"

std::string StartPositionProblem(std::int64_t x, std::int64_t y) {
    const auto within = [](std::int64_t v) { return v >= 0 && v <= kMostStartPosition; };
    if (within(x) && within(y)) {
        return "";
    }
    return "the start (" + std::to_string(x) + ", " + std::to_string(y) +
           ") is beyond what a track holds: it keeps the start in 1/64 pixels in 16 bits, so x "
           "and y run from 0 to " +
           std::to_string(kMostStartPosition);
}
