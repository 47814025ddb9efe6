// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' one model of a track file: the bytes a track must hold, worked out
// here from the format's tables, independently of the program's own writers.
// Unit tests, end-to-end tests and vt_inspect's tests all compare with it.
#pragma once

#include "base/track_geometry.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A two-colour picture, row by row from the top; true is a marked pixel.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<bool> marked;
};

struct Box {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

Picture ClearPicture(std::int32_t width, std::int32_t height);
Picture WithBoxes(Picture picture, const std::vector<Box>& boxes);
// Every other pixel in raster order, the first one marked: one run a pixel.
Picture AlternatePixels(std::int32_t width, std::int32_t height);
// Whole rows, the top one marked, the next clear, and so on.
Picture AlternateRows(std::int32_t width, std::int32_t height);
// The picture with a solid marked line from (x1, y1) to (x2, y2), both ends
// included, stepped as Bresenham's algorithm steps; pixels off the picture are left out.
Picture WithLine(Picture picture, int x1, int y1, int x2, int y2);

// Everything a finished track is made from.
struct TrackInput {
    std::string name = "oval"; // the variable's name; only its first 8 bytes are stored
    Picture picture = ClearPicture(16, 8);
    SegmentTable segments{};
    StartPoint start{};
    std::int16_t laps = 3;
    std::int16_t angle = 90;
    std::string comment;
};

// The run-length stream of the picture exactly as given.
Bytes ExpectedRunStream(const Picture& picture);
// The file that holds the input's picture exactly as given.
Bytes TrackFileOf(const TrackInput& input);
// The file a conversion makes of the input: the fourth segment's line drawn
// into the picture through the clicked centres (4 right of and below the
// stored corners), then the file of that picture.
Bytes ConvertedTrackFile(const TrackInput& input);

// Empty when equal; else the first differing offset and a hex dump of both
// sides around it.
std::string DescribeMismatch(const Bytes& expected, const Bytes& actual);
// The same as an assertion: SameBytes(actual, expected).
testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected);
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count);
