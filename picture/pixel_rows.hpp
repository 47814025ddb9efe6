// SPDX-License-Identifier: GPL-2.0-or-later
// What the picture's readers share: the first bytes of the file, from which
// each judges its header, and the rows of pixel values they give, each pixel
// as the value its colour is compared by.
#pragma once

#include "base/bmp_layout.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The longest header read from the file's first bytes: a BMP file header and
// a version 5 information header, which is longer than a PNG's signature and
// header chunk.
constexpr std::size_t kHeaderReadLength = kBmpFileHeaderLength + kBmpV5InfoSize;

// The first bytes of the file, up to kHeaderReadLength.
struct HeaderBytes {
    std::array<std::uint8_t, kHeaderReadLength> bytes{};
    std::int64_t count = 0; // how many the file holds
};

// A row of the picture as a reader gives it, or the share of a row that one
// pass of an interlaced picture holds: count pixels on row y (0 at the top),
// at x = firstX, firstX + stepX, ...
struct PixelRow {
    std::int32_t y = 0;
    std::int32_t firstX = 0;
    std::int32_t stepX = 1;
    std::int32_t count = 0;
    std::vector<std::uint64_t> values; // count of them are the row's
    // A row of palette indices or grey levels of 8 bits or fewer may come as
    // stored instead, in packed: packedBits to a pixel, the first pixel in the
    // highest bits of the first byte, values left unfilled. So may a BMP's
    // row of colours of 16, 24 or 32 bits: packedBits / 8 bytes a pixel, low
    // byte first, its value the bits of colourMask. Such a row is whole:
    // firstX 0, stepX 1.
    const std::uint8_t* packed = nullptr;
    int packedBits = 0;
    std::uint32_t colourMask = 0; // of a packed row of more than 8 bits a pixel
};

// The value of pixel i of a row, packed or not.
inline std::uint64_t PixelValueAt(const PixelRow& row, std::int32_t i) {
    if (row.packed == nullptr) {
        return row.values[static_cast<std::size_t>(i)];
    }
    if (row.packedBits > 8) {
        const auto bytes = static_cast<std::size_t>(row.packedBits / 8);
        const std::uint8_t* pixel = row.packed + static_cast<std::size_t>(i) * bytes;
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < bytes; ++b) {
            value |= std::uint32_t{pixel[b]} << (8 * b);
        }
        return value & row.colourMask;
    }
    const auto bits = static_cast<std::size_t>(row.packedBits);
    const std::size_t first = static_cast<std::size_t>(i) * bits;
    const unsigned shift = static_cast<unsigned>(8 - bits - first % 8);
    return (row.packed[first / 8] >> shift) & ((1u << bits) - 1);
}

// Walks the stored bytes of a packed row in groups of kGroupBytes, groups of
// them in all, calling take(group, repeated) for each: repeated says the
// group's bytes are the same as the group's before it, so that a long
// stretch of one colour costs one comparison a group. The group before is
// kept aside, so that no comparison waits for what take wrote.
template <std::size_t kGroupBytes, typename Take>
void WalkStoredGroups(const std::uint8_t* bytes, std::size_t groups, Take take) {
    std::array<std::uint8_t, kGroupBytes> last{};
    for (std::size_t group = 0; group < groups; ++group) {
        const std::uint8_t* stored = bytes + group * kGroupBytes;
        const bool repeated = group > 0 && std::memcmp(stored, last.data(), kGroupBytes) == 0;
        if (!repeated) {
            std::memcpy(last.data(), stored, kGroupBytes);
        }
        take(group, repeated);
    }
}
