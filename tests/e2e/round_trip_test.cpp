// SPDX-License-Identifier: GPL-2.0-or-later
// A track turned back into a picture by vt_inspect converts again to the very
// same track: vt_conv, then vt_inspect --bmp, then vt_conv, as a user runs them.

#include "tests/e2e/runs.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Converts the picture with the plain clicks and the same answers every time.
void Convert(RunState& run, const std::string& pictureName, const IndexPicture& picture,
             const std::string& trackName) {
    ConvertWithPlainClicks(run, pictureName, picture, trackName, "5", "180", "round trip");
}

TEST_F(WindowRun, ATrackTurnedBackIntoAPictureConvertsToTheSameTrack) {
    const IndexPicture picture = SmallPicture();
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "small.bmp", picture));
    ASSERT_NO_FATAL_FAILURE(Convert(run, "small.bmp", picture, "first"));

    std::string report;
    int status = -1;
    ASSERT_TRUE(
        RunTool({VT_INSPECT_PATH, "--bmp", PathOf(run, "again.bmp"), PathOf(run, "first.89s")},
                report, status, kExitTimeoutMs));
    ASSERT_EQ(status, 0) << report;

    // The same clicks draw the fourth segment's line once more, over the line
    // that the picture already holds.
    StopChild(run.child);
    ASSERT_NO_FATAL_FAILURE(Convert(run, "again.bmp", picture, "second"));

    const std::vector<std::uint8_t> first = ReadAll(PathOf(run, "first.89s"));
    const std::vector<std::uint8_t> second = ReadAll(PathOf(run, "second.89s"));
    ASSERT_EQ(first.size(), second.size());
    // Everything from the record on is the same; only the variable name and
    // the checksum over it differ.
    constexpr std::size_t kRecordAt = 88;
    const std::vector<std::uint8_t> firstTrack(first.begin() + kRecordAt, first.end() - 2);
    const std::vector<std::uint8_t> secondTrack(second.begin() + kRecordAt, second.end() - 2);
    EXPECT_TRUE(firstTrack == secondTrack);
    for (std::size_t i = 0; i < firstTrack.size() && firstTrack != secondTrack; ++i) {
        if (firstTrack[i] != secondTrack[i]) {
            ADD_FAILURE() << "first difference at offset " << kRecordAt + i;
            break;
        }
    }
}

} // namespace
