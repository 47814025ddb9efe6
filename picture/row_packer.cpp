// SPDX-License-Identifier: GPL-2.0-or-later
// Packing the picture's rows into the surface's cells.

#include "picture/row_packer.hpp"

#include "surface/cell_bits.hpp"
#include "surface/surface.hpp"

#include <algorithm>
#include <array>
#include <cstring>

std::uint8_t SurfaceColourOf(std::uint64_t value, std::uint64_t reference, bool invert) {
    return (value == reference) != invert ? MarkColour : ClearColour;
}

namespace {

void MakePackerTable(RowPacker& packer, int bits) {
    packer.bits = bits;
    if (bits >= 8) {
        return;
    }
    const unsigned perByte = static_cast<unsigned>(8 / bits);
    const unsigned mask = (1u << bits) - 1;
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned marks = 0;
        for (unsigned k = 0; k < perByte; ++k) {
            const unsigned value = (byte >> (8 - bits * (k + 1))) & mask;
            if (SurfaceColourOf(value, packer.reference, packer.invert) == MarkColour) {
                marks |= 1u << (perByte - 1 - k);
            }
        }
        packer.table[byte] = static_cast<std::uint8_t>(marks);
    }
}

// count cells from their stored bytes through the table: kBits stored bytes
// make the 8 pixels of a cell, the first byte's pixels in its high bits.
template <int kBits>
void PackBytes(const std::uint8_t* stored, std::size_t count, const RowPacker& packer,
               std::uint8_t* cells) {
    constexpr unsigned kPixelsPerByte = 8 / kBits;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned cell = 0;
        for (int k = 0; k < kBits; ++k) {
            cell = (cell << kPixelsPerByte) | packer.table[stored[kBits * i + k]];
        }
        cells[i] = static_cast<std::uint8_t>(cell);
    }
}

// The cells of the row's pixels, stored at kBits bits a pixel, from the first
// on; returns how many pixels they hold (the rest are set one by one).
template <int kBits>
std::int32_t PackStoredCells(const PixelRow& row, const RowPacker& packer,
                             std::vector<std::uint8_t>& cells) {
    // Cells whose stored bytes the row holds whole and whose pixels fit the
    // surface's row: the pixels of a last stored byte may reach the widened columns.
    const std::size_t whole = static_cast<std::size_t>(row.count) * kBits / 8 / kBits;
    const std::size_t count = std::min(whole, cells.size());
    // 8 cells at a time, from their 8 * kBits stored bytes; where those are
    // the same as the group's before (a long stretch of one colour), so are
    // the cells, kept aside so that no copy waits for the one before.
    constexpr std::size_t kGroup = 8;
    std::array<std::uint8_t, kGroup> lastCells{};
    WalkStoredGroups<kGroup * kBits>(
        row.packed, count / kGroup, [&](std::size_t group, bool repeated) {
            if (!repeated) {
                PackBytes<kBits>(row.packed + kBits * kGroup * group, kGroup, packer,
                                 lastCells.data());
            }
            std::memcpy(cells.data() + kGroup * group, lastCells.data(), kGroup);
        });
    const std::size_t i = count / kGroup * kGroup;
    PackBytes<kBits>(row.packed + kBits * i, count - i, packer, cells.data() + i);
    return static_cast<std::int32_t>(count * kPixelsPerCell);
}

std::int32_t PackStoredBytes(const PixelRow& row, const RowPacker& packer,
                             std::vector<std::uint8_t>& cells) {
    switch (row.packedBits) {
    case 1:
        return PackStoredCells<1>(row, packer, cells);
    case 2:
        return PackStoredCells<2>(row, packer, cells);
    default:
        return PackStoredCells<4>(row, packer, cells);
    }
}

// The cells of a row of stored colours, a run of one colour at a time;
// returns how many pixels they hold.
template <std::size_t kBytes>
std::int32_t PackStoredColours(const StoredColours& colours, std::uint64_t reference, bool invert,
                               std::vector<std::uint8_t>& cells) {
    const std::size_t end = std::min(colours.count, cells.size() * kPixelsPerCell);
    std::size_t from = 0;
    while (from < end) {
        const std::size_t to = NextColourChange<kBytes>(colours, from + 1, end);
        FillPixels(cells.data(), static_cast<std::int32_t>(from), static_cast<std::int32_t>(to),
                   SurfaceColourOf(StoredColourAt<kBytes>(colours, from), reference, invert) ==
                       MarkColour);
        from = to;
    }
    return static_cast<std::int32_t>(end);
}

std::int32_t PackStoredColourRow(const PixelRow& row, RowPacker& packer,
                                 std::vector<std::uint8_t>& cells) {
    TakeStoredColours(row, packer.colours);
    switch (row.packedBits) {
    case 8:
        return PackStoredColours<1>(packer.colours, packer.reference, packer.invert, cells);
    case 16:
        return PackStoredColours<2>(packer.colours, packer.reference, packer.invert, cells);
    case 24:
        return PackStoredColours<3>(packer.colours, packer.reference, packer.invert, cells);
    default:
        return PackStoredColours<4>(packer.colours, packer.reference, packer.invert, cells);
    }
}

} // namespace

void PackRow(const PixelRow& row, std::int32_t trackWidth, RowPacker& packer,
             std::vector<std::uint8_t>& cells) {
    std::int32_t x = 0;
    if (row.packed != nullptr && row.packedBits < 8) {
        if (packer.bits != row.packedBits) {
            MakePackerTable(packer, row.packedBits);
        }
        x = PackStoredBytes(row, packer, cells);
    } else if (row.packed != nullptr) {
        x = PackStoredColourRow(row, packer, cells);
    }
    const auto width = static_cast<std::int32_t>(cells.size()) * kPixelsPerCell;
    for (; x < row.count && x < width; ++x) {
        SetPixelMarked(cells.data(), x,
                       SurfaceColourOf(PixelValueAt(row, x), packer.reference, packer.invert) ==
                           MarkColour);
    }
    const std::int32_t widened = std::clamp(trackWidth, x, width);
    FillPixels(cells.data(), x, widened, true);
    FillPixels(cells.data(), widened, width, false);
}
