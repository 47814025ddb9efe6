// SPDX-License-Identifier: GPL-2.0-or-later
// A run that cannot have the memory it needs says so in one line, with a
// status of its own, and leaves nothing behind: no "terminate called" and no
// abort, whatever allocation failed.

#include "tests/e2e/runs.hpp"
#include "tests/support/bmp_builder.hpp"
#include "tests/support/png_builder.hpp"
#include "tests/support/track_oracle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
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

// A shell command line, run in the run's folder without a terminal.
Child RunCommand(const RunState& run, const std::string& command, int timeoutMs = kExitTimeoutMs) {
    Launch launch = LaunchWith(run, {"-c", command}, false);
    launch.program = "/bin/sh";
    Child child = StartWithoutTerminal(launch);
    EXPECT_TRUE(WaitForExit(child, timeoutMs)) << command;
    return child;
}

// The smallest address space, in KiB by hundreds, in which the program
// starts at all: below it the loader or the C++ runtime fails before any of
// the program's own code runs.
int SmallestStartingLimit(const RunState& run, const std::string& program) {
    for (int kib = 2000; kib <= 64000; kib += 100) {
        if (RunCommand(run, "ulimit -v " + std::to_string(kib) + "; exec " + program +
                                " --version >/dev/null 2>&1")
                .exitStatus == 0) {
            return kib;
        }
    }
    return -1;
}

// Whatever allocation fails, wherever in the run: the run ends with status 203
// and one line that says so, and leaves nothing behind; with enough memory
// it succeeds. Each program is run under address-space limits from the
// smallest it starts in up to one it needs no more than.
TEST_F(Run, EveryAllocationThatFailsEndsWith203AndItsLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a limited address space";
#endif
    PngRecipe recipe;
    recipe.width = 1024;
    recipe.height = 1024;
    recipe.pixel = [](std::int32_t x, std::int32_t y) -> std::uint64_t {
        return x == 0 || x == y ? 0 : 255;
    };
    ASSERT_TRUE(WriteBytes(PathOf(run, "big.png"), BuildPng(recipe)));
    TrackInput input;
    input.picture = WithBoxes(ClearPicture(1024, 1024), {{0, 0, 1, 1024}, {5, 5, 900, 3}});
    ASSERT_TRUE(WriteBytes(PathOf(run, "big.89s"), TrackFileOf(input)));
    const struct {
        const char* program;
        std::string path;
        std::string arguments;
        const char* output;
    } cases[] = {
        {"vt_build", BuilderPath(),
         "big.png --segments 0,0,0,0/0,0,0,0/0,0,0,0/0,0,0,0 --start 0,0 -o out.89s --quiet",
         "out.89s"},
        {"vt_inspect", VT_INSPECT_PATH, "--png out.png --scale 2 big.89s", "out.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const int smallest = SmallestStartingLimit(run, c.path);
        ASSERT_GT(smallest, 0);
        std::map<int, int> statuses;
        for (int kib = smallest; kib <= smallest + 12000; kib += 100) {
            for (const auto& other : cases) {
                fs::remove(PathOf(run, other.output));
            }
            const Child child = RunCommand(run, "ulimit -v " + std::to_string(kib) + "; exec " +
                                                    c.path + " " + c.arguments + " >/dev/null");
            ++statuses[child.exitStatus];
            const std::string limit = "under " + std::to_string(kib) + " KiB";
            if (child.exitStatus == kStatusOutOfMemory) {
                EXPECT_EQ(child.err.rfind(std::string(c.program) + ": not enough memory ", 0), 0u)
                    << limit << ": " << child.err;
                EXPECT_EQ(std::count(child.err.begin(), child.err.end(), '\n'), 1) << limit;
                EXPECT_FALSE(fs::exists(PathOf(run, c.output))) << limit;
            } else {
                EXPECT_EQ(child.exitStatus, 0) << limit << ": " << DescribeChild(child);
            }
            // Nothing unfinished is left beside the output.
            for (const fs::directory_entry& entry : fs::directory_iterator(run.dir)) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(name == "big.png" || name == "big.89s" || name == c.output)
                    << limit << ": left behind: " << name;
            }
        }
        EXPECT_GT(statuses[kStatusOutOfMemory], 0) << "no limit was too small";
        EXPECT_GT(statuses[0], 0) << "no limit was large enough";
    }
}

// A picture through a pipe is refused as soon as it is known to be too large
// or no picture at all, without the pipe being read to its end; an
// uncompressed BMP's pipe is read no further than its last row.
TEST_F(Run, APipeIsReadOnlyAsFarAsAPictureCanReach) {
    IndexPicture picture = BlankPicture(64, 48, 2);
    FillRect(picture, 8, 8, 48, 24, 9);
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "small.bmp", picture));
    PngRecipe recipe;
    ASSERT_TRUE(WriteBytes(PathOf(run, "small.png"), BuildPng(recipe)));
    const std::string build = BuilderPath() + " /dev/stdin --segments 0,0,0,0/0,0,0,0/0,0,0,0/"
                                              "0,0,0,0 --start 0,0 -o out.89s --quiet";
    const std::string zeros = "head -c 3000000000 /dev/zero";
    const struct {
        const char* what;
        std::string command;
        int status;
        std::string line; // what standard error begins with
    } cases[] = {
        {"zeros", zeros + " | " + build, kStatusBadInput,
         "vt_build: \"/dev/stdin\" is neither a BMP nor a PNG picture"},
        {"a PNG signature and zeros", "(printf '\\211PNG\\r\\n\\032\\n'; " + zeros + ") | " + build,
         kStatusBadInput,
         "vt_build: \"/dev/stdin\" is a damaged PNG picture (it does not begin with its header "
         "chunk, IHDR)"},
        {"a PNG's header and zeros", "(head -c 33 small.png; " + zeros + ") | " + build,
         kStatusBadInput,
         "vt_build: \"/dev/stdin\" is a pipe that gives more than 1073741824 bytes, the most a "
         "picture may be through a pipe: give the picture's file"},
        {"a PNG's header and zeros, without the memory for them",
         "ulimit -v 400000; (head -c 33 small.png; " + zeros + ") | " + build, kStatusOutOfMemory,
         "vt_build: cannot open \"/dev/stdin\": Cannot allocate memory"},
        {"an uncompressed BMP and zeros for ever", "(cat small.bmp; cat /dev/zero) | " + build,
         kStatusDone, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
        if (c.status == kStatusOutOfMemory) {
            continue; // AddressSanitizer's shadow memory does not fit a limited address space
        }
#endif
        fs::remove(PathOf(run, "out.89s"));
        const auto started = std::chrono::steady_clock::now();
        const Child child = RunCommand(run, c.command, 60000);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(child.exitStatus, c.status) << DescribeChild(child);
        EXPECT_EQ(child.err.rfind(c.line, 0), 0u) << child.err;
        EXPECT_EQ(fs::exists(PathOf(run, "out.89s")), c.status == kStatusDone);
        // Far less than the 3 GB each writer offers would take.
        EXPECT_LT(seconds, 30.0);
    }
}

} // namespace
