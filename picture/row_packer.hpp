// SPDX-License-Identifier: GPL-2.0-or-later
// The two-colour rule applied to a whole row at once: the surface's cells of
// a row of the picture.
#pragma once

#include "picture/pixel_rows.hpp"
#include "picture/stored_colours.hpp"

#include <array>
#include <cstdint>
#include <vector>

// The two-colour rule: MarkColour for the reference's value, else ClearColour;
// the other way round when inverted.
std::uint8_t SurfaceColourOf(std::uint64_t value, std::uint64_t reference, bool invert);

// The surface's cells for a whole row: MarkColour where a pixel's value is the
// reference (ClearColour when inverted), the other colour elsewhere, and
// MarkColour on the widened columns; one bit a pixel, as the surface stores
// them (surface/cell_bits.hpp). A packed row goes a stored byte at a time
// through a table of its pixels' bits.
struct RowPacker {
    std::uint64_t reference = 0;
    bool invert = false;
    int bits = 0;                          // of the packed rows the table is for
    std::array<std::uint8_t, 256> table{}; // a stored byte's marked pixels, below 8 bits
    StoredColours colours;                 // rows of 8 bits a pixel or more
};

// Packs a whole row of the picture into cells (the surface's row), the
// columns from the picture's width up to trackWidth in MarkColour.
void PackRow(const PixelRow& row, std::int32_t trackWidth, RowPacker& packer,
             std::vector<std::uint8_t>& cells);
