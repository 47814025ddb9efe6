// SPDX-License-Identifier: GPL-2.0-or-later
// A sound track too large to decode gets no picture, and the refusal says
// why: the limit of the pixels decoded, not a stream that does not decode.

#include "inspect/inspect.hpp"
#include "inspect/track_pictures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(TrackPicture, ASoundTrackAboveTheDecodedLimitSaysTheLimit) {
    TrackReport report;
    report.width = 32760;
    report.height = 32767; // sound, and more than 2^28 pixels: no pixels decoded
    const std::string limit = "the track is 32760 x 32767 pixels, more than the 268435456 (2^28) "
                              "that vt_inspect decodes into a picture, so there is nothing to ";
    std::string problem;
    EXPECT_FALSE(WriteTrackPng(report, 1, "big.png", FileIdentity{}, problem));
    EXPECT_EQ(problem, limit + "draw");
    EXPECT_FALSE(WriteTrackBmp(report, "big.bmp", FileIdentity{}, problem));
    EXPECT_EQ(problem, limit + "write");
    EXPECT_FALSE(std::filesystem::exists("big.png"));

    // A stream that fails its check is still told as one that does not decode.
    report.failures.push_back(CheckResult{});
    EXPECT_FALSE(WriteTrackPng(report, 1, "big.png", FileIdentity{}, problem));
    EXPECT_EQ(problem, "the stream does not decode to a picture, so there is nothing to draw");
}

} // namespace
