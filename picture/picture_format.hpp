// SPDX-License-Identifier: GPL-2.0-or-later
// What the picture's check finds out about it: its kind, size and storage,
// and the sizes a picture may have, whatever its kind.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The largest picture file taken: a BMP gives its length, and every offset in
// it, in 32 bits.
constexpr std::int64_t kLargestPictureFile = 0xFFFFFFFF;
// The most a picture that comes through a pipe may give: a pipe is held in
// memory whole, so a picture larger than this is taken from its file.
constexpr std::int64_t kLargestPipedPicture = std::int64_t{1} << 30;
static_assert(kLargestPipedPicture <= kLargestPictureFile);

// What the file is, by its first bytes, whatever its name says.
enum class PictureKind { Bmp, Png };

// How a BMP stores its pixels.
struct BmpLayout {
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = 0; // none, RLE8, RLE4 or bit fields, as the header numbers them
    bool topDown = false;          // rows stored top row first
    std::uint32_t pixelOffset = 0; // file offset of the pixel data
    std::int64_t dataEnd = 0;      // where the pixel data ends: nothing behind it is read
    std::uint32_t rowStride = 0;   // stored bytes per row, padding included (uncompressed)
    std::uint32_t colourMask = 0;  // bits of a 16-, 24- or 32-bit pixel that carry its colour
    // The channels of a 16-, 24- or 32-bit pixel: red, green, blue.
    std::array<std::uint32_t, 3> channelMasks{};
    std::int64_t paletteOffset = 0; // file offset of the palette
    std::int64_t paletteEntries = 0;
    std::int64_t paletteEntryLength = 0; // 3 (blue, green, red) or 4 (and one unused)
};

// How a PNG stores its pixels; the rest libpng checks as it reads.
struct PngLayout {
    int bitDepth = 0;
    int colourType = 0; // as the PNG header numbers it
    bool interlaced = false;
};

// What the check found out about the picture.
struct PictureFormat {
    PictureKind kind = PictureKind::Bmp;
    std::int32_t width = 0;  // as drawn
    std::int32_t height = 0; // rows, always positive
    // The width widened to whole bytes of 8 pixels: the surface's and the track's width.
    std::int32_t trackWidth = 0;
    BmpLayout bmp;
    PngLayout png;
    std::uint64_t reference = 0; // the value of the bottom-left pixel, the marked colour
    int coloursInUse = 0;        // distinct colours in the pixels, counted up to 3
    // Given by the caller before the scan, not found: the percent of the grey
    // level at which pixels are taken in two (see threshold.hpp); without it
    // each pixel's value is compared. With it, reference is the bottom-left
    // pixel's side of the threshold.
    std::optional<int> threshold;
    // Given by the caller before the scan, not found: the two colours swap
    // after the rule (or the threshold) has decided them, the bottom-left
    // pixel's becoming ClearColour; the widened columns stay MarkColour.
    bool invert = false;
};

// The sizes a picture may have, whatever its kind: a reason when it has
// another, else empty.
std::string JudgePictureSize(std::int64_t width, std::int64_t height);
