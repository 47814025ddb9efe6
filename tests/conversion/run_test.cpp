// SPDX-License-Identifier: GPL-2.0-or-later
// Runs one after another in one process, as the web page makes them: each
// run's files close and its store goes with it however it ends, so that a run
// refused or stopped half-way leaves nothing open behind it and the next run
// gives the very bytes a run of its own would.

#include "base/failure.hpp"
#include "base/run_exit.hpp"
#include "conversion/run.hpp"
#include "conversion/sequence.hpp"
#include "tests/support/bmp_builder.hpp"
#include "tests/trackfile/track_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Runs = TrackDirectory;

// A 64 x 40 ring: a dark frame on a light ground, the bottom-left pixel dark.
std::vector<std::uint8_t> RingPicture() {
    BmpRecipe recipe;
    recipe.width = 64;
    recipe.height = 40;
    recipe.pixel = [](std::int32_t x, std::int32_t y) {
        const bool frame = x < 6 || y < 6 || x >= 58 || y >= 34;
        return frame ? 0u : 15u;
    };
    return BuildBmp(recipe);
}

// Descriptors the process holds open now.
std::size_t OpenDescriptors() {
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++open;
    }
    return open;
}

// The run's conversion of the picture into ring.89s, given all but the answers.
void StartConversion(::Run& run, const std::string& picture) {
    Conversion& c = run.conversion;
    ASSERT_EQ(OpenForReading(c.picture, picture).code, 0);
    RefuseUnconvertiblePicture(run);
    c.trackName = "ring";
    c.named = true;
    c.segments = {{{8, 10, 20, 10}, {40, 8, 40, 20}, {30, 24, 44, 24}, {8, 18, 8, 26}}};
    c.start = StartPoint{12, 14};
    c.placed = true;
}

std::vector<std::uint8_t> ConvertRing() {
    ::Run run;
    StartConversion(run, "ring.bmp");
    run.conversion.answers = TrackAnswers{3, -90, "a ring"};
    run.conversion.answered = true;
    ContinueConversion(run);
    EXPECT_EQ(run.conversion.next, ConversionStep::Finished);
    return ReadFileBytes("ring.89s");
}

// A run's work ended as the page ends it: the failure caught, and what a
// process's end would undo (an unfinished track) undone.
int EndedRun(const std::function<void(::Run&)>& work) {
    int status = kStatusDone;
    try {
        ::Run run;
        work(run);
    } catch (const RunEnded& ended) {
        status = ended.status;
    }
    UndoRunEffects();
    return status;
}

TEST_F(Runs, OneAfterAnotherLeaveNothingOpenAndEachGivesItsOwnBytes) {
    WriteFileBytes("ring.bmp", RingPicture());
    std::vector<std::uint8_t> cut = RingPicture();
    cut.resize(cut.size() - 200);
    WriteFileBytes("cut.bmp", cut);
    const std::size_t openBefore = OpenDescriptors();
    const std::vector<std::uint8_t> alone = ConvertRing();
    ASSERT_FALSE(alone.empty());

    const struct {
        const char* what;
        int status;
        std::function<void(::Run&)> work;
    } ended[] = {
        {"a picture refused while it is open", kStatusBadInput,
         [](::Run& run) {
             ASSERT_EQ(OpenForReading(run.conversion.picture, "cut.bmp").code, 0);
             RefuseUnconvertiblePicture(run);
         }},
        {"stopped at the answers, the track's file open and unfinished", kStatusNotANumber,
         [](::Run& run) {
             StartConversion(run, "ring.bmp");
             ContinueConversion(run);
             ASSERT_EQ(run.conversion.next, ConversionStep::WriteRecord);
             ASSERT_NE(run.conversion.track.file.handle, kNoHandle);
             EndRun(kStatusNotANumber);
         }},
    };
    for (const auto& run : ended) {
        SCOPED_TRACE(run.what);
        EXPECT_EQ(EndedRun(run.work), run.status);
        EXPECT_EQ(OpenDescriptors(), openBefore) << "a file of the run is still open";
        EXPECT_EQ(ListDirectory("."), (std::vector<std::string>{"cut.bmp", "ring.89s", "ring.bmp"}))
            << "the unfinished track is left behind";
        EXPECT_TRUE(SameBytes(ReadFileBytes("ring.89s"), alone)) << "the earlier track changed";
    }
    EXPECT_TRUE(SameBytes(ConvertRing(), alone));
    EXPECT_EQ(OpenDescriptors(), openBefore);
}

} // namespace
