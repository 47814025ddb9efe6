// SPDX-License-Identifier: GPL-2.0-or-later
// The run-length encoder: pictures built on the surface, encoded into a fresh
// track file, and the bytes behind the reserved area compared with the codes.

#include "tests/support/program_end.hpp"
#include "tests/trackfile/track_support.hpp"

#include "base/failure.hpp"
#include "base/replace_file.hpp"
#include "base/run_exit.hpp"
#include "surface/surface.hpp"
#include "trackfile/trackfile.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class RunStream : public TrackDirectory {};
class RunStreamDeathTest : public TrackDirectory {};
class TrackFits : public TrackDirectory {};

// Encodes what the surface shows and gives the bytes from offset 146 on,
// checking that the room ahead of the stream is still zero.
Bytes EncodeSurface(const Surface& surface, std::int32_t width, std::int32_t height) {
    TrackFile track;
    CreateTrackFile(track, TrackFileName("stream"), FileIdentity{});
    WriteRunStream(surface, track, width, height);
    EXPECT_EQ(AbandonReplace(track.file), 0);
    EXPECT_TRUE(SameBytes(Slice(track.bytes, 0, 146), Bytes(146, 0x00)));
    return Slice(track.bytes, 146, track.bytes.size() - 146);
}

struct StreamCase {
    const char* what;
    Picture picture;
    Bytes expected;
};

TEST_F(RunStream, EncodesPicturesRunByRun) {
    const StreamCase cases[] = {
        {"8 x 2: clear, clear, four marked, clear, clear; bottom row clear",
         WithBoxes(ClearPicture(8, 2), {{2, 0, 4, 1}}),
         {0x00, 0x02, 0x04, 0x0A}},
        {"16 x 8 all marked", WithBoxes(ClearPicture(16, 8), {{0, 0, 16, 8}}), {0x80}},
        {"16 x 8, only the bottom-left pixel marked",
         WithBoxes(ClearPicture(16, 8), {{0, 7, 1, 1}}),
         {0x00, 0x70, 0x01, 0x0F}},
        {"100 x 100, the top three rows marked",
         WithBoxes(ClearPicture(100, 100), {{0, 0, 100, 3}}),
         {0xFF, 0x01, 0x2C, 0xFF, 0x25, 0xE4}},
        {"a marked top-left pixel: no 0-pixel run first",
         WithBoxes(ClearPicture(4, 1), {{0, 0, 2, 1}}),
         {0x02, 0x02}},
        {"13 wide: a run goes on from the end of one row to the next",
         WithBoxes(ClearPicture(13, 2), {{12, 0, 1, 1}, {0, 1, 1, 1}}),
         {0x00, 0x0C, 0x02, 0x0C}},
        {"all clear", ClearPicture(8, 1), {0x00, 0x08}},
        {"no pixels: width 0", ClearPicture(0, 5), {0x00}},
        {"no pixels: height 0", ClearPicture(7, 0), {0x00}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        Surface surface;
        ShowOnSurface(surface, c.picture);
        EXPECT_TRUE(
            SameBytes(EncodeSurface(surface, c.picture.width, c.picture.height), c.expected));
        // The model the whole-file tests rely on agrees with the same codes.
        EXPECT_TRUE(SameBytes(ExpectedRunStream(c.picture), c.expected));
    }
}

TEST_F(RunStream, WritesEachRunLengthInItsCode) {
    struct CodeCase {
        std::int32_t length;
        Bytes code;
    };
    const CodeCase cases[] = {
        {0, {0x00}},
        {3, {0x03}},
        {254, {0xFE}},
        {255, {0xFF, 0x00, 0xFF}},
        {256, {0xFF, 0x01, 0x00}},
        {300, {0xFF, 0x01, 0x2C}},
        {9700, {0xFF, 0x25, 0xE4}},
        {65535, {0xFF, 0xFF, 0xFF}},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE("run of " + std::to_string(c.length));
        // One row: the marked run, then one clear pixel.
        Surface surface;
        ShowOnSurface(surface, WithBoxes(ClearPicture(c.length + 1, 1), {{0, 0, c.length, 1}}));
        Bytes expected = c.code;
        expected.push_back(0x01);
        EXPECT_TRUE(SameBytes(EncodeSurface(surface, c.length + 1, 1), expected));
    }
}

TEST_F(RunStream, CountsAThirdColourAsClear) {
    // Compared whole with each run's colour, a third colour would end every
    // run at once and never be passed.
    Surface surface;
    ShowOnSurface(surface, WithBoxes(ClearPicture(4, 1), {{0, 0, 1, 1}, {2, 0, 1, 1}}));
    PutPixel(surface, 1, 0, 5);
    EXPECT_TRUE(SameBytes(EncodeSurface(surface, 4, 1), {0x01, 0x01, 0x01, 0x01}));
}

TEST_F(RunStream, EncodesALineDrawnAfterThePicture) {
    Surface surface;
    ShowOnSurface(surface, ClearPicture(8, 2));
    SetColor(surface, MarkColour);
    Line(surface, 1, 1, 3, 1);
    EXPECT_TRUE(SameBytes(EncodeSurface(surface, 8, 2), {0x00, 0x09, 0x03, 0x04}));
}

// A marked run of the given length, then one-pixel runs, the first clear.
Picture RunThenSinglePixels(std::int32_t run, std::int32_t singles) {
    Picture picture = WithBoxes(ClearPicture(run + singles, 1), {{0, 0, run, 1}});
    for (std::int32_t i = 1; i < singles; i += 2) {
        picture.marked[static_cast<std::size_t>(run + i)] = true;
    }
    return picture;
}

struct FitCase {
    const char* what;
    Picture picture;
    bool fits;
    const char* mentions; // in the problem text when it does not fit
};

TEST_F(TrackFits, RefusesWhatTheFormatCannotHold) {
    const FitCase cases[] = {
        {"320 x 240 whose top 205 rows are clear: a clear run of 65,600",
         WithBoxes(ClearPicture(320, 240), {{0, 205, 320, 35}}), false, "65600 clear pixels"},
        {"a run of 65,535 pixels", WithBoxes(ClearPicture(65535, 1), {{0, 0, 65535, 1}}), true, ""},
        {"a run of 65,536 pixels", WithBoxes(ClearPicture(256, 256), {{0, 0, 256, 256}}), false,
         "65536 marked pixels"},
        {"a stream of 65,348 bytes leaves room for the longest comment", AlternatePixels(65348, 1),
         true, ""},
        {"a stream of 65,349 bytes", AlternatePixels(65349, 1), false, "at most 65348"},
        {"65,348 bytes: a run of 254 takes one byte", RunThenSinglePixels(254, 65347), true, ""},
        {"65,349 bytes: a run of 255 takes three", RunThenSinglePixels(255, 65346), false,
         "at most 65348"},
        {"a picture without pixels", ClearPicture(0, 0), true, ""},
        {"an ordinary track", WithBoxes(ClearPicture(160, 100), {{10, 10, 140, 5}}), true, ""},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        Surface surface;
        ShowOnSurface(surface, c.picture);
        std::string problem;
        EXPECT_EQ(TrackFitsFormat(surface, c.picture.width, c.picture.height, problem), c.fits);
        if (c.fits) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.mentions), std::string::npos) << problem;
        }
    }
    EXPECT_TRUE(ListDirectory(".").empty()) << "the check writes no file";
}

TEST_F(RunStreamDeathTest, RefusesARunThatTheDrawnLineMadeTooLong) {
    // Two marked runs of 32,850 and 32,849 pixels fit; a line over the clear
    // pixel between them joins them into one of 65,700.
    Surface surface;
    ShowOnSurface(
        surface,
        WithBoxes(ClearPicture(300, 219),
                  {{0, 0, 300, 109}, {0, 109, 150, 1}, {151, 109, 149, 1}, {0, 110, 300, 109}}));
    std::string problem;
    ASSERT_TRUE(TrackFitsFormat(surface, 300, 219, problem)) << problem;
    SetColor(surface, MarkColour);
    Line(surface, 140, 109, 160, 109);
    EXPECT_EXIT(RunAsProgram([&] {
                    TrackFile track;
                    CreateTrackFile(track, TrackFileName("merged"), FileIdentity{});
                    WriteRunStream(surface, track, 300, 219);
                }),
                testing::ExitedWithCode(65), "run of 65700 marked pixels in a row from \\(0, 0\\)");
    EXPECT_TRUE(ListDirectory(".").empty()) << "no file is left behind";
}

} // namespace
