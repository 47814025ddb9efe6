// SPDX-License-Identifier: GPL-2.0-or-later
// The geometry every layer shares: the placed segments and start point, the
// pointer's square that their positions name, and the sizes a track picture
// and its track may have.
#pragma once

#include <array>
#include <cstdint>

// The pointer is an 8 x 8 square; a stored position is its top-left corner,
// and the user clicks (and sees lines drawn through) its centre.
constexpr std::int32_t kPointerSquareSize = 8;
constexpr std::int32_t kPointerSquareCentre = 4;

// A picture must hold the pointer's square, and the track record keeps its
// sizes as 16-bit signed numbers.
constexpr std::int32_t kLeastPictureSide = kPointerSquareSize;
constexpr std::int32_t kMostPictureSide = 32767;

// The track record keeps the width in whole bytes of 8 pixels, so a track is
// always a whole number of bytes wide: a picture of another width is widened.
constexpr std::int32_t kPixelsPerWidthByte = 8;

// The track's width for a picture of this width: the next multiple of 8.
constexpr std::int32_t TrackWidthOf(std::int32_t pictureWidth) {
    return (pictureWidth + kPixelsPerWidthByte - 1) / kPixelsPerWidthByte * kPixelsPerWidthByte;
}

// The widest picture whose track still fits the record's 16-bit signed width.
constexpr std::int32_t kMostPictureWidth =
    kMostPictureSide / kPixelsPerWidthByte * kPixelsPerWidthByte;
static_assert(TrackWidthOf(kMostPictureWidth) <= kMostPictureSide);
static_assert(TrackWidthOf(kMostPictureWidth + 1) > kMostPictureSide);

// Two clicked points, in picture pixels as the pointer reports them.
struct Segment {
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;
    std::int16_t x2 = 0;
    std::int16_t y2 = 0;
};

using SegmentTable = std::array<Segment, 4>;

struct StartPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
};
