// SPDX-License-Identifier: GPL-2.0-or-later
// The start positions a track keeps: x and y of 0 to 1023, since the record
// holds the start times 64 in 16 bits; any other would come back as another place.

#include "base/track_layout.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(StartPosition, EveryKeptStartComesBackAsItWas) {
    for (std::int64_t v = 0; v <= kMostStartPosition; ++v) {
        ASSERT_EQ(StartPixels(StartFixedPoint(static_cast<std::int16_t>(v))), v);
        ASSERT_EQ(StartPositionProblem(v, kMostStartPosition - v), "");
    }
}

TEST(StartPosition, AStartThatWouldComeBackElsewhereIsRefusedInWords) {
    struct Case {
        std::int64_t x;
        std::int64_t y;
        std::int64_t storedAs; // where x would come back, when it is the one at fault
    };
    const Case cases[] = {
        {1024, 0, 0},  {1100, 40, 76}, {40, 1024, -1}, {2047, 2047, 1023},
        {-1, 5, 1023}, {5, -64, -1},   {65536, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(StartPositionProblem(c.x, c.y),
                  "the start (" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                      ") is beyond what a track holds: it keeps the start in 1/64 pixels in 16 "
                      "bits, so x and y run from 0 to 1023");
        // Stored anyway, the start would be another place: the fault refused.
        if (c.storedAs >= 0) {
            EXPECT_EQ(StartPixels(StartFixedPoint(static_cast<std::int16_t>(c.x))), c.storedAs);
        }
    }
}

} // namespace
