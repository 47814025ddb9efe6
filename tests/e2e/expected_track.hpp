// SPDX-License-Identifier: GPL-2.0-or-later
// What the track file must hold, worked out here from the picture, the clicks
// and the answers, independently of the program's own writers.
#pragma once

#include "tests/e2e/picture_fixture.hpp"

#include <cstdint>
#include <string>
#include <vector>

struct Point {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// The stored positions of the nine clicks.
struct Layout {
    Point segments[4][2]; // first end, second end
    Point start;
};

struct Answers {
    std::string trackName; // already cut to 8 characters
    std::int16_t laps = 0;
    std::int16_t startAngle = 0;
    std::string comment;
};

// The stored position of a click on picture pixel (px, py): the pointer's
// 8 x 8 square is centred on the mouse, and its corner kept on the picture.
Point StoredPoint(int px, int py, int pictureWidth, int pictureHeight);

// The two-colour picture: true for MarkColour, the bottom-left pixel's index.
std::vector<bool> ConvertedPicture(const IndexPicture& picture);
// A solid line, both ends included, the way Bresenham's algorithm steps.
void DrawLine(std::vector<bool>& marks, int width, int x1, int y1, int x2, int y2);
std::vector<std::uint8_t> EncodeRuns(const std::vector<bool>& marks);
std::vector<std::uint8_t> ExpectedTrackFile(const IndexPicture& picture, const Layout& layout,
                                            const Answers& answers);

// Empty when equal; else the first differing offset and a hex dump of both sides there.
std::string DescribeMismatch(const std::vector<std::uint8_t>& expected,
                             const std::vector<std::uint8_t>& actual);
