// SPDX-License-Identifier: GPL-2.0-or-later
// What the picture's readers share: the first bytes of the file, from which
// each judges its header, and the rows of pixel values they give, each pixel
// as the value its colour is compared by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The longest header read from the file's first bytes: a BMP file header and
// a version 5 information header, which is longer than a PNG's signature and
// header chunk.
constexpr std::size_t kHeaderReadLength = 14 + 124;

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
};

// The sizes a picture may have, whatever its kind: a reason when it has
// another, else empty.
std::string JudgePictureSize(std::int64_t width, std::int64_t height);
