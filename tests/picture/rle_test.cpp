// SPDX-License-Identifier: GPL-2.0-or-later
// Run-length encoded BMPs, built byte by byte: every code (runs, end of line,
// end of bitmap, delta, absolute runs with their padding) at 8 and 4 bits,
// runs that pass the row's end, data without its end mark, and each malformed
// stream with its refusal.

#include "picture/picture.hpp"

#include "surface/surface.hpp"
#include "tests/picture/picture_support.hpp"
#include "tests/support/bmp_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct RleCase {
    const char* name;
    std::int32_t width;
    std::uint16_t bits; // 8: RLE8, 4: RLE4
    bool topDown;
    Bytes data;
    // The picture's palette indices, top row first, a hex digit a pixel; the
    // height is their count. Empty for a refused picture.
    std::vector<std::string> rows;
    std::vector<std::string> refusal; // words of the problem
    std::uint32_t declaredSize = 0;   // the header's size of the data, when not the data's own
    std::uint32_t infoHeaderSize = 40;
};

// The 8 rows of a refused picture, and of pictures that are index 0 but for
// the rows given, top row first.
std::vector<std::string> Rows(std::vector<std::string> rows, std::int32_t width = 8) {
    while (rows.size() < 8) {
        rows.insert(rows.begin(), std::string(static_cast<std::size_t>(width), '0'));
    }
    return rows;
}

// clang-format off
const RleCase kRleCases[] = {
    // Runs of one index, each row ended by an end of line, then the end of bitmap.
    {"EncodedRunsAndEndOfLine", 8, 8, false,
     {0x03, 0x01, 0x05, 0x02, 0x00, 0x00,  // bottom row: 3 of 1, 5 of 2, end of line
      0x08, 0x03, 0x00, 0x00,              // next row: 8 of 3, end of line
      0x00, 0x01},                         // end of bitmap
     Rows({"33333333", "11122222"}), {}},
    // An early end of line leaves the rest of its row index 0.
    {"EarlyEndOfLine", 8, 8, false,
     {0x02, 0x05, 0x00, 0x00, 0x01, 0x07, 0x00, 0x00, 0x00, 0x01},
     Rows({"70000000", "55000000"}), {}},
    // An early end of bitmap leaves every pixel not given index 0.
    {"EarlyEndOfBitmap", 8, 8, false,
     {0x04, 0x09, 0x00, 0x01},
     Rows({"99990000"}), {}},
    // A delta within the row passes 3 pixels over.
    {"DeltaWithinRow", 8, 8, false,
     {0x02, 0x01, 0x00, 0x02, 0x03, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x01},
     Rows({"11000440"}), {}},
    // A delta 2 right and 3 rows on: the rest of the row, two rows whole and
    // the start of the third are passed over.
    {"DeltaAcrossRows", 8, 8, false,
     {0x01, 0x06, 0x00, 0x02, 0x02, 0x03, 0x01, 0x08, 0x00, 0x01},
     Rows({"00080000", "00000000", "00000000", "60000000"}), {}},
    // The bottom-left pixel passed over is index 0, and index 0 is marked.
    {"SkippedBottomLeftIsIndexZero", 8, 8, false,
     {0x00, 0x02, 0x02, 0x00, 0x01, 0x05, 0x00, 0x01},
     Rows({"00500000"}), {}},
    // Absolute runs: an odd count is padded to an even number of bytes.
    {"AbsoluteRunOddCountPadded", 8, 8, false,
     {0x00, 0x03, 0x0A, 0x0B, 0x0C, 0x00,  // 3 pixels and a padding byte
      0x02, 0x0D, 0x00, 0x00, 0x00, 0x01},
     Rows({"ABCDD000"}), {}},
    {"AbsoluteRunEvenCount", 8, 8, false,
     {0x00, 0x04, 0x01, 0x02, 0x03, 0x04, 0x04, 0x0E, 0x00, 0x01},
     Rows({"1234EEEE"}), {}},
    // Data that stops without the end of bitmap is taken when every row is there.
    {"NoEndMarkEveryRowThere", 8, 8, false,
     {0x08, 0x01, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00, 0x08, 0x03, 0x00, 0x00,
      0x08, 0x04, 0x00, 0x00, 0x08, 0x05, 0x00, 0x00, 0x08, 0x06, 0x00, 0x00,
      0x08, 0x07, 0x00, 0x00, 0x08, 0x08},
     {"88888888", "77777777", "66666666", "55555555", "44444444", "33333333", "22222222",
      "11111111"}, {}},
    {"NoEndMarkAfterLastEndOfLine", 8, 8, false,
     {0x08, 0x01, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00, 0x08, 0x03, 0x00, 0x00,
      0x08, 0x04, 0x00, 0x00, 0x08, 0x05, 0x00, 0x00, 0x08, 0x06, 0x00, 0x00,
      0x08, 0x07, 0x00, 0x00, 0x03, 0x08, 0x00, 0x00},
     {"88800000", "77777777", "66666666", "55555555", "44444444", "33333333", "22222222",
      "11111111"}, {}},
    // Rows stored top row first.
    {"TopDown", 8, 8, true,
     {0x08, 0x01, 0x00, 0x00, 0x02, 0x02, 0x00, 0x01},
     {"11111111", "22000000", "00000000", "00000000", "00000000", "00000000", "00000000",
      "00000000"}, {}},
    // RLE4: a run takes the two halves of its byte in turn.
    {"Rle4RunAlternatesHalves", 8, 4, false,
     {0x05, 0x12, 0x00, 0x00, 0x00, 0x01},
     Rows({"12121000"}), {}},
    {"Rle4AbsoluteRunOddCountPadded", 8, 4, false,
     {0x00, 0x05, 0x12, 0x34, 0x50, 0x00,  // 5 pixels in 3 bytes, and a padding byte
      0x03, 0x66, 0x00, 0x01},
     Rows({"12345666"}), {}},
    {"Rle4AbsoluteRunThreeUnpadded", 8, 4, false,
     {0x00, 0x03, 0x12, 0x30, 0x02, 0x77, 0x00, 0x01},
     Rows({"12377000"}), {}},
    // An odd width, as ImageMagick writes it: the run is one pixel too long and
    // cut; the picture is widened to 16 with marked columns.
    {"Rle4OddWidth", 9, 4, false,
     {0x0A, 0x12, 0x00, 0x00, 0x00, 0x01},
     Rows({"121212121"}, 9), {}},
    // Refusals.
    // A run that passes its row's end is damage, as a delta outside is.
    {"RunPastRowEnd", 8, 8, false, {0x0C, 0x05, 0x00, 0x00, 0x02, 0x06, 0x00, 0x01}, {},
     {"run-length run", "leads outside its 8 x 8 pixels", "damaged"}},
    {"RunOnePixelPastRowEnd", 8, 8, false, {0x05, 0x05, 0x04, 0x06, 0x00, 0x01}, {},
     {"run-length run", "leads outside"}},
    {"AbsoluteRunPastRowEnd", 8, 8, false,
     {0x06, 0x01, 0x00, 0x04, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00, 0x00, 0x01}, {},
     {"run-length run", "leads outside"}},
    {"RunBehindFullRow", 8, 8, false,
     {0x08, 0x01, 0x03, 0x02, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01}, {},
     {"run-length run", "leads outside"}},
    // A row of 9 has room for 12 pixels at 8 bits, and 16 at 4 bits: runs may
    // fill it, as ImageMagick's do; the pixels there are dropped.
    {"RunIntoRowPadding", 9, 8, false, {0x0C, 0x05, 0x00, 0x00, 0x00, 0x01},
     Rows({"555555555"}, 9), {}},
    {"Rle4RunIntoRowPadding", 9, 4, false, {0x10, 0x12, 0x00, 0x00, 0x00, 0x01},
     Rows({"121212121"}, 9), {}},
    {"RunPastRowPadding", 9, 8, false, {0x0D, 0x05, 0x00, 0x00, 0x00, 0x01}, {},
     {"run-length run", "leads outside its 9 x 8 pixels"}},
    {"Rle4RunPastRowPadding", 9, 4, false, {0x11, 0x12, 0x00, 0x00, 0x00, 0x01}, {},
     {"run-length run", "leads outside its 9 x 8 pixels"}},
    {"DeltaPastRowPadding", 9, 8, false, {0x00, 0x02, 0x0D, 0x00}, {},
     {"run-length delta", "leads outside"}},
    {"CutShortWithRowsMissing", 8, 8, false,
     {0x08, 0x01, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00},
     {}, {"cut short", "6 of its 8 rows missing"}},
    {"CutInsideLastRow", 8, 8, false,
     {0x08, 0x01, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00, 0x08, 0x03, 0x00, 0x00,
      0x08, 0x04, 0x00, 0x00, 0x08, 0x05, 0x00, 0x00, 0x08, 0x06, 0x00, 0x00,
      0x08, 0x07, 0x00, 0x00, 0x07, 0x08},
     {}, {"cut short", "1 of its 8 rows missing"}},
    {"CutInAbsoluteRun", 8, 8, false, {0x00, 0x05, 0x01, 0x02}, {}, {"cut short"}},
    {"CutInAbsoluteRunPadding", 8, 8, false, {0x00, 0x03, 0x01, 0x02, 0x03}, {}, {"cut short"}},
    {"CutInsideDelta", 8, 8, false, {0x00, 0x02, 0x03}, {}, {"cut short"}},
    {"CutBetweenCodeBytes", 8, 8, false, {0x08}, {}, {"cut short"}},
    {"DeltaPastRightEdge", 8, 8, false, {0x04, 0x01, 0x00, 0x02, 0x05, 0x00}, {},
     {"delta", "leads outside its 8 x 8 pixels"}},
    {"DeltaPastLastRow", 8, 8, false, {0x00, 0x02, 0x00, 0x08}, {}, {"delta", "outside"}},
    {"NoPixelData", 8, 8, false, {}, {}, {"holds no pixel data"}},
    // The header says the data is 4 bytes long: what follows is not read.
    {"NothingReadPastTheData", 8, 8, false,
     {0x08, 0x01, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00, 0x00, 0x01},
     {}, {"cut short", "7 of its 8 rows missing"}, 4},
    // Behind an OS/2 2.x header, whose codes 1 and 2 are RLE8 and RLE4 too.
    {"Os2HeaderRle8", 8, 8, false,
     {0x03, 0x01, 0x05, 0x02, 0x00, 0x00, 0x08, 0x03, 0x00, 0x00, 0x00, 0x01},
     Rows({"33333333", "11122222"}), {}, 0, 64},
    {"Os2HeaderRle4", 8, 4, false,
     {0x05, 0x1E, 0x00, 0x00, 0x00, 0x01},
     Rows({"1E1E1000"}), {}, 0, 64},
};
// clang-format on

void PrintTo(const RleCase& test, std::ostream* out) {
    *out << test.name;
}

Bytes RleBmp(const RleCase& test) {
    BmpRecipe recipe;
    recipe.width = test.width;
    recipe.height = 8;
    recipe.bitsPerPixel = test.bits;
    recipe.compression = test.bits == 8 ? 1 : 2;
    recipe.topDown = test.topDown;
    recipe.useStoredPixels = true;
    recipe.storedPixels = test.data;
    recipe.infoHeaderSize = test.infoHeaderSize;
    Bytes bytes = BuildBmp(recipe);
    if (test.declaredSize != 0) {
        SetLittleEndian(bytes, kBmpImageSizeAt, test.declaredSize, 4);
    }
    return bytes;
}

class RunLengthTest : public testing::TestWithParam<RleCase> {};

TEST_P(RunLengthTest, DecodesIntoTheRowsOrRefuses) {
    const RleCase& test = GetParam();
    std::int32_t width = 0;
    std::int32_t height = 0;
    Surface surface;
    const CheckResult checked =
        CheckAndLoadBytes(surface, std::string(test.name) + ".bmp", RleBmp(test), width, height);
    if (test.rows.empty()) {
        ASSERT_FALSE(checked.accepted);
        EXPECT_NE(checked.problem.find(".bmp\" "), std::string::npos) << checked.problem;
        for (const std::string& word : test.refusal) {
            EXPECT_NE(checked.problem.find(word), std::string::npos)
                << "\"" << word << "\" missing from: " << checked.problem;
        }
        return;
    }
    ASSERT_TRUE(checked.accepted) << checked.problem;
    ASSERT_EQ(test.rows.size(), 8u);
    const std::vector<std::string>& rows = test.rows;
    const PixelFunction index = [&rows](std::int32_t x, std::int32_t y) {
        const char digit = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        return static_cast<std::uint64_t>(std::stoi(std::string(1, digit), nullptr, 16));
    };
    EXPECT_TRUE(SurfaceIs(surface, ExpectedSurface(test.width, 8, index)));
}

INSTANTIATE_TEST_SUITE_P(Picture, RunLengthTest, testing::ValuesIn(kRleCases),
                         [](const testing::TestParamInfo<RleCase>& info) {
                             return std::string(info.param.name);
                         });

// The colour count and the bottom-left pixel come from the decoded pixels,
// index 0 of the pixels passed over included.
TEST(RunLength, CountsTheColoursOfTheDecodedPixels) {
    const RleCase twoColours = {"two", 8, 8, false, {0x03, 0x04, 0x00, 0x01}, Rows({}), {}};
    const RleCase threeColours = {"three",  8, 8, false, {0x02, 0x05, 0x01, 0x06, 0x00, 0x01},
                                  Rows({}), {}};
    const RleCase oneColour = {"one", 8, 8, false, {0x00, 0x00, 0x00, 0x01}, Rows({}), {}};
    const std::pair<const RleCase*, int> cases[] = {
        {&oneColour, 1}, {&twoColours, 2}, {&threeColours, 3}};
    for (const auto& [test, colours] : cases) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        Surface surface;
        const CheckResult checked =
            CheckAndLoadBytes(surface, "count.bmp", RleBmp(*test), width, height);
        ASSERT_TRUE(checked.accepted) << checked.problem;
        EXPECT_EQ(checked.format.coloursInUse, colours) << test->name;
    }
}

} // namespace
