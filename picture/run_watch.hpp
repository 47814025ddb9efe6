// SPDX-License-Identifier: GPL-2.0-or-later
// Runs known too long while the rows are still being read. A run longer than
// a track file holds (65,535 pixels) is more than two rows long, as no row is
// wider than 32,760 pixels, so it holds whole rows of one colour: rows of one
// value that follow each other are counted as they come, and a stretch of them
// too long for the track ends the reading at once, however many rows the
// picture declares. This is a quick early part of the track's own check of its
// runs, which still follows the load and gives every other case.
#pragma once

#include "picture/pixel_rows.hpp"

#include <cstdint>
#include <string>

struct RunWatch {
    std::int32_t width = 0;      // the picture's
    std::int32_t trackWidth = 0; // widened to whole bytes with marked columns
    // Whether the bottom-left pixel's value is known yet: until it is, only
    // values count, and a row of one value is a row of one colour only when
    // no marked columns are added behind it.
    bool referenceKnown = false;
    std::uint64_t reference = 0;
    bool invert = false;     // the bottom-left pixel's value is ClearColour
    std::int32_t rows = 0;   // whole rows of one colour in a row, up to the last one read
    std::int32_t lastY = -1; // the last row read
    std::int32_t topY = 0;   // the highest of the rows counted
    std::uint64_t key = 0;   // their value; with the reference known, 1 for marked, 0 for clear
};

// Notes a row (or an interlaced pass's share of one); false, with the reason,
// once the rows of one colour counted make a run too long for a track.
bool WatchRow(RunWatch& watch, const PixelRow& row, std::string& problem);
