// SPDX-License-Identifier: GPL-2.0-or-later
// The track record: the fixed part at offsets 88 to 145, and the comment
// behind the run-length stream.

#include "tests/trackfile/track_support.hpp"

#include "base/bytefile.hpp"
#include "trackfile/trackfile.hpp"

#include <gtest/gtest.h>

namespace {

// Runs whole conversions of small tracks and compares the resulting file with bytes written out by
// hand at fixed offsets. The tests start from one worked example, change at most the fields under
// test, pass it to MakeTrackFile and read oval.89s back from the scratch directory. Two of them
// also compare the complete file with ConvertedTrackFile, which ties the hand-written bytes to the
// model. Numbers of two bytes are expected with the high byte first.
class TrackRecord : public TrackDirectory {};

// 160 x 100, three laps, start (20, 50) at 90 degrees, a rectangle of segments.
TrackInput WorkedExample() {
    TrackInput input;
    input.name = "oval";
    // Boxes are x, y, width and height, so 141 columns from x = 10 end at x = 150, where the
    // second segment stands. Only the horizontal sides are drawn; the vertical ones exist as
    // segments alone.
    input.picture = WithBoxes(ClearPicture(160, 100), {{10, 10, 141, 1}, {10, 80, 141, 1}});
    input.segments = {Segment{10, 10, 10, 80}, Segment{150, 10, 150, 80}, Segment{10, 10, 150, 10},
                      Segment{10, 80, 150, 80}};
    input.start = StartPoint{20, 50};
    input.laps = 3;
    input.angle = 90;
    input.comment = "my comment";
    return input;
}

TEST_F(TrackRecord, WritesTheFixedPartOfTheWorkedExample) {
    const TrackInput input = WorkedExample();
    MakeTrackFile(input);
    const Bytes file = ReadFileBytes("oval.89s");
    const Bytes fixedPart = {
        0x53, 0x43,                                     // 88  "SC"
        0x00, 0x14, 0x00, 0x64,                         // 90  width 160 / 8, height 100
        0x75, 0x30, 0x58, 0x58, 0x58, 0x00,             // 94  first preset slot
        0x03, 0xE7, 0x58, 0x58, 0x58, 0x00,             // 100 second preset slot
        0x00, 0x03,                                     // 106 laps
        0x05, 0x00, 0x0C, 0x80,                         // 108 start 20 * 64, 50 * 64
        0x00, 0x5A,                                     // 112 start angle
        0x00, 0x0A, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x50, // 114 segment 1
        0x00, 0x96, 0x00, 0x0A, 0x00, 0x96, 0x00, 0x50, // 122 segment 2
        0x00, 0x0A, 0x00, 0x0A, 0x00, 0x96, 0x00, 0x0A, // 130 segment 3
        0x00, 0x0A, 0x00, 0x50, 0x00, 0x96, 0x00, 0x50, // 138 segment 4
    };
    // The four segments of 8 bytes fill 114 to 145, so 58 bytes from 88 end just before the
    // run-length stream at 146.
    EXPECT_TRUE(SameBytes(Slice(file, 88, 58), fixedPart));
    EXPECT_TRUE(SameBytes(file, ConvertedTrackFile(input)));
}

TEST_F(TrackRecord, WritesTheAnswersAsTheirLow16Bits) {
    struct AnswerCase {
        std::int16_t laps;
        std::int16_t angle;
        Bytes lapsBytes;  // at 106
        Bytes angleBytes; // at 112
    };
    // Negative values appear in two's complement: -90 becomes 65,536 - 90 = 65,446, or $FFA6. Zero
    // and negative laps are expected unchanged, without a clamp.
    const AnswerCase cases[] = {
        {-1, 90, {0xFF, 0xFF}, {0x00, 0x5A}},        {0, -90, {0x00, 0x00}, {0xFF, 0xA6}},
        {4464, 360, {0x11, 0x70}, {0x01, 0x68}},  // 70000 as its low 16 bits
        {-25536, -1, {0x9C, 0x40}, {0xFF, 0xFF}}, // 40000 and $FFFF
        {-32768, 32767, {0x80, 0x00}, {0x7F, 0xFF}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE("laps " + std::to_string(c.laps) + ", angle " + std::to_string(c.angle));
        TrackInput input = WorkedExample();
        input.laps = c.laps;
        input.angle = c.angle;
        MakeTrackFile(input);
        // Each pass writes the same name, so the file has to be read before the next pass.
        const Bytes file = ReadFileBytes("oval.89s");
        EXPECT_TRUE(SameBytes(Slice(file, 106, 2), c.lapsBytes));
        EXPECT_TRUE(SameBytes(Slice(file, 112, 2), c.angleBytes));
    }
}

TEST_F(TrackRecord, WritesTheStartPointTimes64In16Bits) {
    struct StartCase {
        StartPoint start;
        Bytes bytes; // at 108: x, then y
    };
    // -1 times 64 is -64, which is $FFC0 in 16 bits, the same bytes as for 1023, whose product
    // 65,472 still fits. 1024 gives 65,536, whose low 16 bits are 0.
    const StartCase cases[] = {
        {{632, 472}, {0x9E, 0x00, 0x76, 0x00}}, // 40,448 and 30,208
        {{0, 0}, {0x00, 0x00, 0x00, 0x00}},
        {{-1, 1}, {0xFF, 0xC0, 0x00, 0x40}},
        {{1024, 1023}, {0x00, 0x00, 0xFF, 0xC0}}, // the bits above 16 are dropped
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start.x) + ", " + std::to_string(c.start.y));
        TrackInput input = WorkedExample();
        input.start = c.start;
        MakeTrackFile(input);
        EXPECT_TRUE(SameBytes(Slice(ReadFileBytes("oval.89s"), 108, 4), c.bytes));
    }
}

TEST_F(TrackRecord, WritesThePictureSizeWithTheWidthInWholeBytes) {
    struct SizeCase {
        std::int32_t width;
        std::int32_t height;
        Bytes bytes; // at 90: width / 8, then the height
    };
    // The width is divided by 8 and rounded down, so 13 gives 1 and 7 gives 0, while the height
    // stays in pixels.
    const SizeCase cases[] = {
        {13, 1, {0x00, 0x01, 0x00, 0x01}},
        {7, 2, {0x00, 0x00, 0x00, 0x02}},
        {640, 2, {0x00, 0x50, 0x00, 0x02}},
        {8, 480, {0x00, 0x01, 0x01, 0xE0}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TrackInput input = WorkedExample();
        // A marked last column: the stream keeps the full width of every row.
        input.picture = WithBoxes(ClearPicture(c.width, c.height), {{c.width - 1, 0, 1, c.height}});
        MakeTrackFile(input);
        const Bytes file = ReadFileBytes("oval.89s");
        EXPECT_TRUE(SameBytes(Slice(file, 90, 4), c.bytes));
        // For the 13-wide picture the size field says 1 byte, yet the stream must hold 12 clear
        // pixels and the marked one: 00 0C 01. The four size bytes would look the same if the
        // stream stopped at column 8; the whole-file comparison would not.
        EXPECT_TRUE(SameBytes(file, ConvertedTrackFile(input)));
    }
}

} // namespace
