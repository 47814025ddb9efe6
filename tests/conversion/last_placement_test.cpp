// SPDX-License-Identifier: GPL-2.0-or-later
// The guide of the last placement: taken from the track a run would replace
// only when it is a sound track of the picture's size; anything else gives none.

#include "control/last_placement.hpp"
#include "tests/support/track_oracle.hpp"
#include "tests/trackfile/track_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

TrackInput OldTrack() {
    TrackInput input;
    input.name = "old";
    input.picture = WithBoxes(ClearPicture(64, 40), {{0, 39, 64, 1}});
    input.segments = {{{1, 2, 3, 4}, {50, 6, 52, 30}, {9, 10, 41, 12}, {13, 31, 55, 31}}};
    input.start = {20, 17};
    return input;
}

using LastPlacement = TrackDirectory;

TEST_F(LastPlacement, ASoundTrackOfThePicturesSizeGivesItsSegmentsAndStart) {
    WriteFileBytes("old.89s", TrackFileOf(OldTrack()));
    PlacementGuide guide;
    ASSERT_TRUE(ReadLastPlacement("old.89s", 64, 40, guide));
    EXPECT_EQ(guide.segments[1].x1, 50);
    EXPECT_EQ(guide.segments[1].y2, 30);
    EXPECT_EQ(guide.segments[3].x2, 55);
    EXPECT_EQ(guide.start.x, 20);
    EXPECT_EQ(guide.start.y, 17);
}

// A typed name is used as typed, folder and all; vt_inspect fails such a name,
// but the guide takes nothing from the texts.
TEST_F(LastPlacement, ATrackNamedWithAFolderStillGivesItsGuide) {
    std::filesystem::create_directory("sub");
    TrackInput input = OldTrack();
    input.name = "sub/old";
    input.comment = "a\x1B[2J";
    WriteFileBytes("sub/old.89s", TrackFileOf(input));
    PlacementGuide guide;
    ASSERT_TRUE(ReadLastPlacement("sub/old.89s", 64, 40, guide));
    EXPECT_EQ(guide.segments[1].x1, 50);
    EXPECT_EQ(guide.start.y, 17);
}

TEST_F(LastPlacement, AnythingElseGivesNoGuide) {
    const Bytes sound = TrackFileOf(OldTrack());
    Bytes damaged = sound;
    damaged[sound.size() - 1] ^= 0x01; // the checksum
    WriteFileBytes("old.89s", sound);
    WriteFileBytes("damaged.89s", damaged);
    WriteFileBytes("short.89s", Slice(sound, 0, 100));
    std::filesystem::create_directory("folder.89s");
    ASSERT_EQ(mkfifo("fifo.89s", 0600), 0);
    const struct {
        const char* what;
        std::string path;
        std::int32_t width, height;
    } cases[] = {
        {"another height", "old.89s", 64, 41},
        {"another width in bytes", "old.89s", 72, 40},
        {"a damaged checksum", "damaged.89s", 64, 40},
        {"a file cut short", "short.89s", 64, 40},
        {"no file", "none.89s", 64, 40},
        {"a directory", "folder.89s", 64, 40},
        {"a FIFO, which is not opened", "fifo.89s", 64, 40},
    };
    for (const auto& c : cases) {
        PlacementGuide guide;
        EXPECT_FALSE(ReadLastPlacement(c.path, c.width, c.height, guide)) << c.what;
    }
}

} // namespace
