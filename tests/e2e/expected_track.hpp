// SPDX-License-Identifier: GPL-2.0-or-later
// What the track file of an end-to-end run must hold: the picture, the clicks
// and the answers of the run put into the tests' one model of a track file
// (tests/support/track_oracle.hpp).
#pragma once

#include "tests/e2e/picture_fixture.hpp"
#include "tests/support/track_oracle.hpp"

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

// The two-colour picture: marked where the index is the bottom-left pixel's.
Picture ConvertedPicture(const IndexPicture& picture);

// The file the conversion of the picture with these clicks and answers makes.
std::vector<std::uint8_t> ExpectedTrackFile(const IndexPicture& picture, const Layout& layout,
                                            const Answers& answers);
// The same with the two colours swapped (--invert): the bottom-left pixel's
// index cleared, every other marked, and the columns that widen the picture
// to whole bytes marked all the same.
std::vector<std::uint8_t> ExpectedInvertedTrackFile(const IndexPicture& picture,
                                                    const Layout& layout, const Answers& answers);

// The line a program that makes tracks writes on standard error once the
// track is in place: "PROGRAM: wrote "PATH": W x H, R runs, B bytes".
std::string WrittenLine(const std::string& program, const std::string& path,
                        const IndexPicture& picture, const std::vector<std::uint8_t>& track,
                        std::size_t commentLength);
