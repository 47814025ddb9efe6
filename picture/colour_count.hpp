// SPDX-License-Identifier: GPL-2.0-or-later
// How many colours a picture's pixels use, counted up to three: more than two
// already means a colour is lost to the two-colour rule.
#pragma once

#include "picture/pixel_rows.hpp"
#include "picture/stored_colours.hpp"

#include <array>
#include <cstdint>

// The values packed rows use, as bits of a 256-bit set: each stored byte
// value met is noted once over the whole picture, and a stretch of 8 bytes
// equal to the one before it is passed over whole, so that a row costs little
// more than its reading; the byte values become pixel values at the end.
using ValueSet = std::array<std::uint64_t, 4>;

struct PackedValues {
    std::array<bool, 256> bytes{}; // stored byte values met in whole bytes
    int bits = 0;                  // of the packed rows
    ValueSet partial{};            // pixels of last bytes that rows fill in part
};

// The colours seen so far.
struct ColourCount {
    std::array<std::uint64_t, 3> seen{};
    int count = 0; // of seen
    PackedValues packedValues;
    StoredColours storedColours;
};

// Notes the colours of one row (or one interlaced pass's share of it).
void CountRowColours(const PixelRow& row, ColourCount& colours);
// The colours in use over the rows counted, up to three.
int ColoursInUse(const ColourCount& colours);
