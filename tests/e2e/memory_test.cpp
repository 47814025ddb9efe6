// SPDX-License-Identifier: GPL-2.0-or-later
// A run that cannot have the memory it needs says so in one line, with a
// status of its own, and leaves nothing behind: no "terminate called" and no
// abort, whatever allocation failed.

#include "tests/e2e/runs.hpp"
#include "tests/support/bmp_builder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kStatusOutOfMemory = 203;

// A run-length encoded picture of side x side pixels whose rows each hold one
// pixel of index 1 and index 0 behind it: a few bytes a row, a surface of
// side * side / 8 bytes, and no run the track cannot hold.
std::vector<std::uint8_t> LargeThinPicture(std::int32_t side) {
    BmpRecipe recipe;
    recipe.width = side;
    recipe.height = side;
    recipe.bitsPerPixel = 8;
    recipe.compression = 1; // RLE8
    recipe.useStoredPixels = true;
    for (std::int32_t row = 0; row < side; ++row) {
        recipe.storedPixels.insert(recipe.storedPixels.end(),
                                   {1, 1, 0, 0}); // one pixel, end of line
    }
    recipe.storedPixels.insert(recipe.storedPixels.end(), {0, 1}); // end of bitmap
    return BuildBmp(recipe);
}

TEST_F(Run, AnAllocationThatFailsIsOneLineAndStatus203) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a limited address space";
#endif
    ASSERT_TRUE(WriteBytes(PathOf(run, "large.bmp"), LargeThinPicture(20000)));
    // 40 MB of address space: the program starts, the 50 MB surface cannot be had.
    Launch launch = LaunchWith(run, {}, false);
    launch.program = "/bin/sh";
    launch.args = {
        "-c",
        "ulimit -v 40000; exec \"$0\" large.bmp --segments 0,0,0,0/0,0,0,0/0,0,0,0/0,0,0,0 "
        "--start 0,0 -o large.89s",
        BuilderPath()};
    run.child = StartWithoutTerminal(launch);
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusOutOfMemory) << DescribeChild(run.child);
    EXPECT_EQ(run.child.err.rfind("vt_build: not enough memory ", 0), 0u) << run.child.err;
    EXPECT_EQ(std::count(run.child.err.begin(), run.child.err.end(), '\n'), 1) << run.child.err;
    EXPECT_EQ(run.child.err.find("terminate"), std::string::npos) << run.child.err;
    for (const fs::directory_entry& entry : fs::directory_iterator(run.dir)) {
        EXPECT_EQ(entry.path().filename(), "large.bmp") << "left behind: " << entry.path();
    }
}

} // namespace
