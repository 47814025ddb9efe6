// SPDX-License-Identifier: GPL-2.0-or-later
// The BMP check and its drawing onto the surface: every depth, header kind
// and row order that is accepted, widths widened to whole bytes, and every
// refusal.

#include "picture/picture.hpp"
#include "tests/support/program_end.hpp"

#include "base/track_geometry.hpp"
#include "surface/surface.hpp"
#include "tests/picture/picture_support.hpp"
#include "tests/support/bmp_builder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// Accepted pictures: each is drawn exactly, every column and row, in two colours.

struct LoadCase {
    const char* name;
    BmpRecipe recipe;
    // Stripes picks from this list by position, so repeated use is normal. Values that differ only
    // outside compareMask count as one colour.
    std::vector<std::uint64_t> values; // pixel values the stripes use
    // With 0x00FFFFFF, for example, 0xA3FFFFFF and 0x00FFFFFF are the same colour, while
    // 0x7F000000 and 0x01000000 are both black.
    std::uint32_t compareMask;         // bits of a value that make its colour
    // The count stops at three: the case with six different indices still expects 3.
    int coloursInUse;
};

// Sets only size and depth. The helpers below each take a recipe by value and return the changed
// copy, so their calls nest in a table entry without touching a shared recipe.
BmpRecipe Recipe(std::int32_t width, std::int32_t height, std::uint16_t bits) {
    BmpRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bitsPerPixel = bits;
    return recipe;
}

// The size alone selects the header kind in these tables: 12 is the core header, 16 and 64 the
// OS/2 2.x ones, 108 and 124 the V4 and V5 ones.
BmpRecipe WithHeader(BmpRecipe recipe, std::uint32_t size) {
    recipe.infoHeaderSize = size;
    return recipe;
}

BmpRecipe TopDown(BmpRecipe recipe) {
    recipe.topDown = true;
    return recipe;
}

// The masks stand in the order red, green, blue, alpha. Compression 3 means bit fields and 6 bit
// fields with alpha.
BmpRecipe WithCompression(BmpRecipe recipe, std::uint32_t compression,
                          std::array<std::uint32_t, 4> masks) {
    recipe.compression = compression;
    recipe.masks = masks;
    return recipe;
}

// With a 40-byte header and 16 palette entries the pixels would start at 14 + 40 + 16 * 4 = 118,
// so an offset of 300 leaves 182 bytes that the reader has to skip.
BmpRecipe WithLayout(BmpRecipe recipe, std::int32_t paletteEntries, std::int64_t pixelOffset) {
    recipe.paletteEntries = paletteEntries;
    recipe.pixelOffset = pixelOffset;
    return recipe;
}

// Leaves no bit out, for cases where any difference between two values makes another colour.
constexpr std::uint32_t kAll = 0xFFFFFFFF;
constexpr std::array<std::uint32_t, 4> kArgb = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
// Alpha is in the low byte here, so the case that uses these masks compares with 0xFFFFFF00. A
// reader that assumed the usual order would take 0x00000011 and 0x000000FF for different colours.
constexpr std::array<std::uint32_t, 4> kRgba = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};

// Each name serves both as the test's name and as part of its file name, so it has to be unique
// and made of letters, digits or underscores.
const LoadCase kLoadCases[] = {
    {"Width160FourBits", Recipe(160, 100, 4), {0, 15}, kAll, 2},
    {"Width161FourBits", Recipe(161, 23, 4), {0, 15}, kAll, 2},
    {"Width164FourBits", Recipe(164, 19, 4), {15, 0}, kAll, 2},
    {"Width9FourBits", Recipe(9, 8, 4), {3, 12}, kAll, 2},
    {"OneBitWidth13", Recipe(13, 11, 1), {0, 1}, kAll, 2},
    {"OneBitWidth40", Recipe(40, 9, 1), {1, 0}, kAll, 2},
    {"EightBitsWidth33", Recipe(33, 10, 8), {200, 7}, kAll, 2},
    {"TwentyFourBitsWidth21", Recipe(21, 12, 24), {0x000000, 0xFFFFFF}, kAll, 2},
    // Colours that differ only in one channel are different colours.
    {"TwentyFourBitsOneChannel", Recipe(22, 9, 24), {0x102030, 0x102031}, kAll, 2},
    // The unused high byte carries noise that must not count.
    {"ThirtyTwoBitsUnusedByte",
     Recipe(19, 10, 32),
     {0x00FFFFFF, 0x7F000000, 0xA3FFFFFF, 0x01000000},
     0x00FFFFFF,
     2},
    {"ThirtyTwoBitsBitFields",
     WithCompression(Recipe(17, 9, 32), 3, kArgb),
     {0xFF00FF00, 0x0000FF00, 0xFF0000FF},
     0x00FFFFFF,
     2},
    // Masks in another order: the colour lies in the high three bytes, alpha in the low one.
    {"ThirtyTwoBitsRgbaMasks",
     WithCompression(WithHeader(Recipe(18, 9, 32), 124), 3, kRgba),
     {0xFFFFFF00, 0xFFFFFFFF, 0x00000011, 0x000000FF},
     0xFFFFFF00,
     2},
    {"ThirtyTwoBitsAlphaBitFields",
     WithCompression(Recipe(15, 8, 32), 6, kArgb),
     {0x80FF0000, 0xFF0000FF, 0x00FF0000},
     0x00FFFFFF,
     2},
    {"ThirtyTwoBitsV4Header",
     WithCompression(WithHeader(Recipe(23, 8, 32), 108), 3, kArgb),
     {0xFF123456, 0x00123456, 0xFF654321},
     0x00FFFFFF,
     2},
    // 16 bits: 5-5-5 without bit fields, whose top bit is unused; 5-6-5 bit
    // fields, where the lowest green bit alone makes another colour; and
    // 4-4-4-4 with alpha, which does not count.
    {"SixteenBits555", Recipe(21, 9, 16), {0x7FFF, 0x0000, 0x8000, 0xFFFF}, 0x7FFF, 2},
    {"SixteenBits565BitFields",
     WithCompression(Recipe(19, 8, 16), 3, {0xF800, 0x07E0, 0x001F, 0}),
     {0x0000, 0x0020},
     kAll,
     2},
    {"SixteenBitsAlphaBitFields",
     WithCompression(Recipe(17, 8, 16), 6, {0x0F00, 0x00F0, 0x000F, 0xF000}),
     {0xF123, 0x0123, 0xF321},
     0x0FFF,
     2},
    {"SixteenBitsV5TopDown",
     TopDown(WithCompression(WithHeader(Recipe(12, 9, 16), 124), 3, {0xF800, 0x07E0, 0x001F, 0})),
     {0xFFFF, 0xF800},
     kAll,
     2},
    {"TopDownFourBits", TopDown(Recipe(161, 17, 4)), {0, 15}, kAll, 2},
    {"TopDownOneBit", TopDown(Recipe(27, 12, 1)), {1, 0}, kAll, 2},
    {"TopDownTwentyFourBits", TopDown(Recipe(20, 13, 24)), {0xFF0000, 0x00FF00}, kAll, 2},
    {"TopDownThirtyTwoBitsV5",
     TopDown(WithHeader(Recipe(10, 10, 32), 124)),
     {0xAA00FF00, 0x11000000},
     0x00FFFFFF,
     2},
    {"CoreHeaderFourBits", WithHeader(Recipe(37, 14, 4), 12), {0, 15}, kAll, 2},
    {"CoreHeaderTwentyFourBits", WithHeader(Recipe(11, 9, 24), 12), {0x0000FF, 0x00FF00}, kAll, 2},
    {"V2HeaderEightBits", WithHeader(Recipe(30, 8, 8), 52), {0, 255}, kAll, 2},
    {"V3HeaderFourBits", WithHeader(Recipe(30, 8, 4), 56), {0, 15}, kAll, 2},
    {"V4HeaderEightBits", WithHeader(Recipe(31, 9, 8), 108), {17, 4}, kAll, 2},
    {"V5HeaderFourBits", WithHeader(Recipe(45, 8, 4), 124), {15, 0}, kAll, 2},
    // OS/2 2.x: a header cut to 16 bytes, and the whole one of 64.
    {"Os2ShortHeaderFourBits", WithHeader(Recipe(29, 9, 4), 16), {0, 15}, kAll, 2},
    {"Os2ShortHeaderOneBit", WithHeader(Recipe(19, 8, 1), 16), {1, 0}, kAll, 2},
    {"Os2HeaderEightBits", WithHeader(Recipe(27, 8, 8), 64), {5, 250}, kAll, 2},
    {"Os2HeaderTwentyFourBits", WithHeader(Recipe(17, 8, 24), 64), {0x00FF00, 0x0000FF}, kAll, 2},
    // A short palette, and pixel data that starts behind a gap.
    {"TwoColourPaletteOnFourBits", WithLayout(Recipe(24, 8, 4), 2, -1), {0, 1}, kAll, 2},
    {"PixelDataBehindGap", WithLayout(Recipe(24, 8, 4), 16, 300), {0, 15}, kAll, 2},
    // Colour counts: one colour, and three or more.
    {"OneColour", Recipe(16, 8, 4), {9}, kAll, 1},
    {"ThreeColours", Recipe(24, 10, 4), {0, 7, 15}, kAll, 3},
    {"ManyColoursCountUpToThree", Recipe(40, 10, 8), {1, 2, 3, 4, 5, 6}, kAll, 3},
    {"ThreeColoursAtThirtyTwoBits",
     Recipe(16, 8, 32),
     {0x00000001, 0x00000002, 0xFF000003},
     kAll,
     3},
};

// GoogleTest finds this overload by the argument's type and prints the name in a failure, instead
// of the bytes of the struct.
void PrintTo(const LoadCase& test, std::ostream* out) {
    *out << test.name;
}

class PictureLoadTest : public testing::TestWithParam<LoadCase> {};

// Inverted, each pixel of the picture takes the other colour; the columns
// that widen it stay marked.
TEST_P(PictureLoadTest, DrawsEveryPixelInTwoColours) {
    const LoadCase& test = GetParam();
    BmpRecipe recipe = test.recipe;
    recipe.pixel = Stripes(test.values, recipe.width);
    const std::string path = TempPath(std::string(test.name) + ".bmp");
    WriteBytesToFile(path, BuildBmp(recipe));

    LoadBothWays(path, std::nullopt, [&](const Loaded& loaded) {
        EXPECT_EQ(loaded.checked.format.bmp.topDown, recipe.topDown);
        EXPECT_EQ(loaded.checked.format.coloursInUse, test.coloursInUse);
        EXPECT_EQ(loaded.checked.format.width, recipe.width);
        // The track is whole bytes wide: the widened width, a multiple of 8.
        EXPECT_EQ(loaded.width, TrackWidthOf(recipe.width));
        EXPECT_EQ(loaded.width % 8, 0);
        EXPECT_GE(loaded.width, recipe.width);
        EXPECT_LT(loaded.width, recipe.width + 8);
        EXPECT_EQ(loaded.height, recipe.height);
        const std::uint32_t mask = test.compareMask;
        const PixelFunction colour = [&recipe, mask](std::int32_t x, std::int32_t y) {
            return recipe.pixel(x, y) & mask;
        };
        EXPECT_TRUE(SurfaceIs(loaded.surface,
                              ExpectedSurface(recipe.width, recipe.height, colour, loaded.invert)));
    });
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Picture, PictureLoadTest, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase>& info) {
                             // Shows the case's name in place of a running number, so that a
                             // single case can be chosen with a test filter.
                             return std::string(info.param.name);
                         });

// The bottom-left pixel's colour is the one marked: the same drawing with a
// bottom-left index of 15 or of 0 comes out with its colours swapped.
TEST(PictureReference, BottomLeftPixelDecidesWhichColourIsMarked) {
    for (const bool topDown : {false, true}) {
        std::array<std::vector<std::uint8_t>, 2> surfaces;
        for (const std::uint32_t bottomLeft : {15u, 0u}) {
            BmpRecipe recipe = Recipe(24, 10, 4);
            recipe.topDown = topDown;
            recipe.pixel = [bottomLeft](std::int32_t x, std::int32_t y) {
                if (x == 0 && y == 9) {
                    return bottomLeft;
                }
                return (x + y) % 3 == 0 ? 15u : 0u;
            };
            const std::string path = TempPath("reference.bmp");
            WriteBytesToFile(path, BuildBmp(recipe));
            std::int32_t width = 0;
            std::int32_t height = 0;
            Surface surface;
            ASSERT_TRUE(CheckAndLoad(surface, path, width, height).accepted);
            EXPECT_EQ(GetPixel(surface, 0, 9), MarkColour);
            // (3, 9) has index 15 whatever the bottom-left pixel is.
            EXPECT_EQ(GetPixel(surface, 3, 9), bottomLeft == 15 ? MarkColour : ClearColour);
            std::vector<std::uint8_t>& cells = surfaces[bottomLeft == 15 ? 0 : 1];
            for (std::int32_t y = 0; y < 10; ++y) {
                for (std::int32_t x = 0; x < 24; ++x) {
                    cells.push_back(GetPixel(surface, x, y));
                }
            }
            std::remove(path.c_str());
        }
        for (std::size_t at = 1; at < surfaces[0].size(); ++at) {
            if (at == 9 * 24) {
                continue; // the bottom-left pixel is marked in both
            }
            ASSERT_NE(surfaces[0][at], surfaces[1][at])
                << "pixel (" << at % 24 << ", " << at / 24 << ") not swapped, topDown " << topDown;
        }
    }
}

// The columns that widen a picture stay marked when its colours are
// inverted, so they join the inverted rows: rows of the bottom-left pixel's
// colour, a run too long for a track when marked, become short clear runs,
// and rows of the other colour become one marked run too long. The check
// while reading knows it either way.
TEST(PictureInvert, TheWidenedColumnsStayMarkedAndJoinTheInvertedRuns) {
    constexpr std::int32_t kWidth = 13; // widened to 16
    constexpr std::int32_t kHeight = 6000;
    struct Case {
        const char* what;
        std::uint32_t rest; // every pixel's index but the bottom-left one's (0)
        bool invert;
        bool accepted;
    };
    const Case cases[] = {
        {"one colour, as drawn: one marked run", 0, false, false},
        {"one colour, inverted: clear rows", 0, true, true},
        {"the other colour, as drawn: clear rows", 1, false, true},
        {"the other colour, inverted: one marked run", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpRecipe recipe = Recipe(kWidth, kHeight, 1);
        const std::uint32_t rest = c.rest;
        recipe.pixel = [rest](std::int32_t x, std::int32_t y) {
            return x == 0 && y == kHeight - 1 ? 0u : rest;
        };
        const std::string path = TempPath("invert.bmp");
        WriteBytesToFile(path, BuildBmp(recipe));
        std::int32_t width = 0;
        std::int32_t height = 0;
        Surface surface;
        const CheckResult checked =
            CheckAndLoad(surface, path, width, height, std::nullopt, c.invert);
        std::remove(path.c_str());
        EXPECT_EQ(checked.accepted, c.accepted) << checked.problem;
        if (!c.accepted) {
            EXPECT_NE(checked.problem.find("has a run of at least"), std::string::npos)
                << checked.problem;
            EXPECT_NE(checked.problem.find(" marked pixels"), std::string::npos) << checked.problem;
            continue;
        }
        EXPECT_TRUE(SurfaceIs(surface, ExpectedSurface(kWidth, kHeight, recipe.pixel, c.invert)));
        EXPECT_EQ(GetPixel(surface, 0, kHeight - 1), c.invert ? ClearColour : MarkColour);
        EXPECT_EQ(GetPixel(surface, kWidth, 0), MarkColour);
    }
}

// ---------------------------------------------------------------------------
// Canonical pictures (4 bits, 40-byte header, 16-colour palette, pixels at 118,
// bottom-up, width a multiple of 8) come out as the plain fixed-offset reading
// of the format has always drawn them.

// The fixed-offset reading: width and height as 16-bit signed numbers at 18
// and 22, the reference index in the high half of byte 118, then width div 2
// bytes a row read as one stream from 118, the first row at the bottom.
std::vector<std::uint8_t> FixedOffsetDrawing(const std::vector<std::uint8_t>& file,
                                             std::int32_t& width, std::int32_t& height) {
    // Low byte first, then folded into the signed range: the bytes 0x60 0xFF give 65376, which
    // becomes -160. Reading past the end of the file throws, through at().
    const auto word = [&file](std::size_t at) {
        const int value = file.at(at) + 256 * file.at(at + 1);
        return static_cast<std::int32_t>(value < 32768 ? value : value - 65536);
    };
    width = word(18);
    height = word(22);
    // The high half of a byte is its left pixel, and the first row stored is the bottom one, so
    // this is the index of the bottom-left pixel.
    const std::uint8_t reference = file.at(118) >> 4;
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(width) * height, ClearColour);
    // Counts no row padding. BMP rows are padded to four bytes, so this holds only for widths that
    // are a multiple of 8: at 161 pixels it would give 80 bytes where 84 are stored.
    const std::uint16_t bytesPerRow = static_cast<std::uint16_t>(width / 2);
    const std::uint16_t rows = static_cast<std::uint16_t>(height);
    std::size_t offset = 118;
    const auto draw = [&](std::int32_t x, std::int32_t y, std::uint8_t index) {
        // Drops a pixel that falls outside the picture, so the index into cells stays in range.
        if (x >= 0 && x < width && y >= 0 && y < height) {
            cells[static_cast<std::size_t>(y) * width + x] =
                index == reference ? MarkColour : ClearColour;
        }
    };
    // Counting from 1 puts the first row read at y = height - 1 and the last one at y = 0.
    for (std::int32_t r = 1; r <= rows; ++r) {
        const std::int32_t y = height - r;
        for (std::int32_t k = 0; k < bytesPerRow; ++k) {
            // The offset is never set back or rounded between rows, so one wrong row length would
            // shear all the rows after it.
            const std::uint8_t byte = file.at(offset++);
            draw(2 * k, y, byte >> 4);
            draw(2 * k + 1, y, byte & 0x0F);
        }
    }
    return cells;
}

struct CanonicalCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    PixelFunction pixel;
};

// A fixed pseudo-random index, the same on every run.
std::uint32_t Scatter(std::int32_t x, std::int32_t y, std::uint32_t modulus) {
    // Unsigned arithmetic wraps on overflow by the rules of the language, which keeps the pattern
    // the same on every platform.
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    // The shifts carry high bits down into the low ones. With a modulus of 2 or 16 only the low
    // bits count, and the products alone would leave a plain pattern there.
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Gives 0 to modulus - 1, so the modulus must not be 0.
    return h % modulus;
}

TEST(PictureCanonical, DrawsWhatTheFixedOffsetReadingDraws) {
    const CanonicalCase cases[] = {
        {"checker8x8", 8, 8,
         [](std::int32_t x, std::int32_t y) { return (x + y) % 2 == 0 ? 15u : 0u; }},
        {"screen640x480", 640, 480,
         [](std::int32_t x, std::int32_t y) { return Scatter(x, y, 2) * 15; }},
        {"threeIndices160x100", 160, 100,
         [](std::int32_t x, std::int32_t y) {
             return std::array<std::uint32_t, 3>{0, 7, 15}[Scatter(x, y, 3)];
         }},
        {"allIndices24x16", 24, 16,
         [](std::int32_t x, std::int32_t y) { return Scatter(x, y, 16); }},
        {"bottomLeftFifteen32x8", 32, 8,
         [](std::int32_t x, std::int32_t y) {
             return x == 0 && y == 7 ? 15u : Scatter(x, y, 2) * 15;
         }},
    };
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const CanonicalCase& test : cases) {
        BmpRecipe recipe = Recipe(test.width, test.height, 4);
        recipe.pixel = test.pixel;
        files.emplace_back(test.name, BuildBmp(recipe));
    }
    files.emplace_back("examples/oval.bmp", ReadWholeFile(VT_EXAMPLE_PICTURE));

    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_GT(bytes.size(), 118u);
        // Canonical: 40-byte header, 4 bits, no compression, pixels at 118, bottom-up.
        ASSERT_EQ(bytes[kBmpInfoSizeAt], 40);
        ASSERT_EQ(bytes[kBmpBitsAt], 4);
        ASSERT_EQ(bytes[kBmpCompressionAt], 0);
        ASSERT_EQ(bytes[kBmpPixelOffsetAt], 118);
        ASSERT_EQ(bytes[kBmpHeightAt + 3], 0);
        std::int32_t modelWidth = 0;
        std::int32_t modelHeight = 0;
        const std::vector<std::uint8_t> model = FixedOffsetDrawing(bytes, modelWidth, modelHeight);
        ASSERT_EQ(modelWidth % 8, 0);

        const std::string path = TempPath("canonical.bmp");
        WriteBytesToFile(path, bytes);
        std::int32_t width = 0;
        std::int32_t height = 0;
        Surface surface;
        const CheckResult checked = CheckAndLoad(surface, path, width, height);
        ASSERT_TRUE(checked.accepted) << checked.problem;
        EXPECT_EQ(width, modelWidth);
        EXPECT_EQ(height, modelHeight);
        EXPECT_TRUE(SurfaceIs(surface, SurfaceCells{modelWidth, modelHeight, model}));
        std::remove(path.c_str());
    }
}

// The example picture is a track: a white road on black, the bottom-left pixel black.
TEST(PictureCanonical, ExamplePictureIsATwoColourTrack) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Surface surface;
    const CheckResult checked = CheckAndLoad(surface, VT_EXAMPLE_PICTURE, width, height);
    ASSERT_TRUE(checked.accepted) << checked.problem;
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 100);
    EXPECT_EQ(checked.format.coloursInUse, 2);
    // The off-track area (marked) reaches every edge; the road (cleared) crosses
    // the middle of each side of the ring.
    EXPECT_EQ(GetPixel(surface, 0, 0), MarkColour);
    EXPECT_EQ(GetPixel(surface, 159, 99), MarkColour);
    EXPECT_EQ(GetPixel(surface, 80, 50), MarkColour);
    EXPECT_EQ(GetPixel(surface, 80, 14), ClearColour);
    EXPECT_EQ(GetPixel(surface, 80, 85), ClearColour);
    EXPECT_EQ(GetPixel(surface, 14, 50), ClearColour);
    EXPECT_EQ(GetPixel(surface, 145, 50), ClearColour);
}

// ---------------------------------------------------------------------------
// Refusals: one sentence naming the file, what is wrong and what to do, and no
// allocation of what a header merely claims.

struct RefusalCase {
    const char* name;
    // A function, not finished bytes, so that a file is built only when its own test runs.
    std::function<std::vector<std::uint8_t>()> build;
    // Each of these has to occur somewhere in the refusal. They are pieces and not whole
    // sentences, so the wording around them may change.
    std::vector<std::string> keyWords;
};

// The recipes passed here set no pixel function, because a refusal depends on the header and the
// length and not on what is drawn.
std::vector<std::uint8_t> Built(BmpRecipe recipe) {
    return BuildBmp(recipe);
}

// Overwrites a field after the file is built, low byte first, and leaves the rest alone. The
// header then contradicts the data behind it, which a recipe would not give.
std::vector<std::uint8_t> WithField(std::vector<std::uint8_t> bytes, std::size_t offset,
                                    std::uint64_t value, int length) {
    SetLittleEndian(bytes, offset, value, length);
    return bytes;
}

// A length above the size would append zero bytes instead, so it has to be smaller than the file
// built.
std::vector<std::uint8_t> CutTo(std::vector<std::uint8_t> bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

const RefusalCase kRefusalCases[] = {
    {"EmptyFile",
     [] { return std::vector<std::uint8_t>{}; },
     {"neither a BMP nor a PNG", "\"BM\"", "PNG signature"}},
    {"TextFile",
     [] {
         // This is how a plain-text PPM picture begins. The test writes it under a .bmp name, so
         // the refusal has to come from the contents.
         const std::string text = "P3\n16 8\n255\n";
         return std::vector<std::uint8_t>(text.begin(), text.end());
     },
     {"neither a BMP nor a PNG"}},
    {"PngSignatureOnly",
     [] {
         // The eight signature bytes and the four-byte length of the first chunk, 12 in all:
         // enough to be taken for a PNG, too short for its header.
         return std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
     },
     {"ends inside its PNG header", "12 bytes"}},
    {"CutInFileHeader",
     [] { return CutTo(Built(Recipe(16, 8, 4)), 10); },
     {"ends inside its BMP header", "10 bytes"}},
    {"CutInInfoHeader",
     [] { return CutTo(Built(Recipe(16, 8, 4)), 40); },
     {"ends inside its BMP header", "40 bytes"}},
    {"CutInV5Header",
     [] { return CutTo(Built(WithHeader(Recipe(16, 8, 4), 124)), 100); },
     {"ends inside its BMP header"}},
    {"UnknownHeaderSize",
     [] { return WithField(Built(Recipe(16, 8, 4)), kBmpInfoSizeAt, 48, 4); },
     {"information header of 48 bytes", "Windows BMP"}},
    {"CutInPalette", [] { return CutTo(Built(Recipe(16, 8, 8)), 54 + 100); }, {"palette"}},
    {"PaletteCountBeyondTheDepth",
     [] { return WithField(Built(Recipe(16, 8, 8)), kBmpColoursUsedAt, 300, 4); },
     {"palette holds 300 colours", "8 bits per pixel use at most 256", "damaged"}},
    {"HugePaletteCount",
     [] { return WithField(Built(Recipe(16, 8, 8)), kBmpColoursUsedAt, 0xFFFFFFFF, 4); },
     {"palette"}},
    {"Rle8AtFourBits",
     [] { return WithField(Built(Recipe(16, 8, 4)), kBmpCompressionAt, 1, 4); },
     {"RLE8", "8-bit pixels", "says it has 4 bits"}},
    {"Rle4AtEightBits",
     [] { return WithField(Built(Recipe(16, 8, 8)), kBmpCompressionAt, 2, 4); },
     {"RLE4", "4-bit pixels", "says it has 8 bits"}},
    {"Jpeg",
     [] { return WithField(Built(Recipe(16, 8, 24)), kBmpCompressionAt, 4, 4); },
     {"compressed (JPEG)", "run-length encoded BMP", "PNG"}},
    {"Png",
     [] { return WithField(Built(Recipe(16, 8, 24)), kBmpCompressionAt, 5, 4); },
     {"compressed (PNG)"}},
    // OS/2 2.x numbers its own compressions where Windows has bit fields and JPEG.
    {"Os2Huffman1D",
     [] { return Built(WithCompression(WithHeader(Recipe(16, 8, 1), 64), 3, kArgb)); },
     {"compressed (OS/2 Huffman 1D)", "run-length encoded BMP", "PNG"}},
    {"Os2Rle24",
     [] { return Built(WithCompression(WithHeader(Recipe(16, 8, 24), 64), 4, kArgb)); },
     {"compressed (OS/2 RLE24)", "run-length encoded BMP", "PNG"}},
    {"UnknownCompression",
     [] { return WithField(Built(Recipe(16, 8, 24)), kBmpCompressionAt, 77, 4); },
     {"compression type 77"}},
    {"TwoBits",
     [] { return Built(Recipe(16, 8, 2)); },
     {"2 bits per pixel", "1, 4, 8, 16, 24 or 32"}},
    {"BitFieldsAt24Bits",
     [] { return WithField(Built(Recipe(16, 8, 24)), kBmpCompressionAt, 3, 4); },
     {"bit masks", "uncompressed BMP"}},
    {"BitFieldsWithoutColour",
     [] {
         // Only the alpha mask has bits, and alpha makes no colour, so every pixel would look the
         // same.
         return Built(WithCompression(Recipe(16, 8, 32), 3, {0, 0, 0, 0xFF000000}));
     },
     {"select no colour bits"}},
    {"CutInBitFields",
     [] { return CutTo(Built(WithCompression(Recipe(16, 8, 32), 3, kArgb)), 60); },
     {"bit masks"}},
    {"Width7", [] { return Built(Recipe(7, 100, 4)); }, {"7 x 100 pixels", "8 to 32767"}},
    {"Height7", [] { return Built(Recipe(100, 7, 4)); }, {"100 x 7 pixels", "8 to 32767"}},
    {"TopDownHeight7", [] { return Built(TopDown(Recipe(100, 7, 4))); }, {"100 x 7 pixels"}},
    {"NegativeWidth",
     [] { return WithField(Built(Recipe(16, 8, 4)), kBmpWidthAt, 0xFFFFFF60, 4); },
     {"-160 x 8 pixels"}},
    {"Width32768",
     [] { return WithField(Built(Recipe(16, 8, 4)), kBmpWidthAt, 32768, 4); },
     {"32768 x 8 pixels"}},
    // Widened to a multiple of 8, these would pass the widest track.
    {"Width32761",
     [] { return WithField(Built(Recipe(16, 8, 4)), kBmpWidthAt, 32761, 4); },
     {"32761 pixels wide", "whole bytes", "at most 32760"}},
    {"Width32767",
     [] { return WithField(Built(Recipe(16, 8, 4)), kBmpWidthAt, 32767, 4); },
     {"32767 pixels wide", "at most 32760"}},
    {"CoreHeaderWidth40000",
     [] { return WithField(Built(WithHeader(Recipe(16, 8, 4), 12)), 18, 40000, 2); },
     {"40000 x 8"}},
    {"HeightMostNegative",
     [] { return WithField(Built(Recipe(16, 8, 4)), kBmpHeightAt, 0x80000000, 4); },
     {"2147483648"}},
    {"PixelOffsetInsideHeader",
     [] { return WithField(Built(Recipe(16, 8, 4)), kBmpPixelOffsetAt, 20, 4); },
     {"offset of 20", "inside its own header"}},
    {"PixelOffsetBeyondFile",
     [] { return WithField(Built(Recipe(16, 8, 4)), kBmpPixelOffsetAt, 0xFFFFFFF0, 4); },
     {"holds 0 bytes of pixel data", "cut short"}},
    {"EndsInsidePixelData",
     [] { return CutTo(Built(Recipe(160, 100, 4)), 118 + 80 * 99 + 79); },
     {"holds 7999 bytes of pixel data", "need 8000", "cut short"}},
    {"HostileSizeInSmallFile",
     [] {
         // A real file of 8 rows of 24 bytes whose size fields are then raised. A row of 32760
         // pixels takes 98280 bytes, and 32767 of them take 3220340760, more than a signed 32-bit
         // number holds.
         std::vector<std::uint8_t> bytes = Built(Recipe(8, 8, 24));
         SetLittleEndian(bytes, kBmpWidthAt, 32760, 4);
         SetLittleEndian(bytes, kBmpHeightAt, 32767, 4);
         return CutTo(bytes, 200);
     },
     {"32760 x 32767 pixels", "cut short"}},
    {"HostileTopDownSizeInSmallFile",
     [] {
         std::vector<std::uint8_t> bytes = Built(Recipe(8, 8, 32));
         SetLittleEndian(bytes, kBmpWidthAt, 32760, 4);
         // A negative height marks a top-down picture; in 32 bits -32767 is 0xFFFF8001. The
         // refusal still has to give the height as 32767.
         SetLittleEndian(bytes, kBmpHeightAt, static_cast<std::uint32_t>(-32767), 4);
         return bytes;
     },
     {"32760 x 32767 pixels", "cut short"}},
};

void PrintTo(const RefusalCase& test, std::ostream* out) {
    *out << test.name;
}

class PictureRefusalTest : public testing::TestWithParam<RefusalCase> {};

// Runs the check alone, with no surface, since a refused picture is never loaded.
TEST_P(PictureRefusalTest, NamesFileProblemAndFix) {
    const RefusalCase& test = GetParam();
    const std::string path = TempPath(std::string(test.name) + ".bmp");
    WriteBytesToFile(path, test.build());
    ByteFile picture;
    // CheckFile closes a refused picture itself, so the file can be removed below without a close
    // here.
    const CheckResult checked = CheckFile(path, picture);
    EXPECT_FALSE(checked.accepted);
    const std::string& problem = checked.problem;
    // Searching backwards from position 0 can match only at the start, so the sentence has to open
    // with the quoted path.
    EXPECT_EQ(problem.rfind("\"" + path + "\" ", 0), 0u) << problem;
    // The colon parts what is wrong from what to do about it.
    EXPECT_NE(problem.find(": "), std::string::npos) << "no fix given: " << problem;
    EXPECT_EQ(problem.find("vt_conv"), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    // These are expectations and not assertions, so one run lists every missing piece.
    for (const std::string& word : test.keyWords) {
        EXPECT_NE(problem.find(word), std::string::npos)
            << "\"" << word << "\" missing from: " << problem;
    }
    // Nothing near what a header claims: the file's 64 KiB buffer was
    // allocated when it was opened, not by the check.
    EXPECT_LT(checked.largestAllocation, 4096u) << problem;
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Picture, PictureRefusalTest, testing::ValuesIn(kRefusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// The last row's padding may be missing: its pixels are all there.
TEST(PictureLayout, AcceptsMissingPaddingOfLastRow) {
    BmpRecipe recipe = Recipe(161, 9, 4); // 81 bytes of pixels, 84 stored, per row
    recipe.pixel = Stripes({0, 15}, recipe.width);
    const std::string path = TempPath("nopadding.bmp");
    std::vector<std::uint8_t> bytes = BuildBmp(recipe);
    WriteBytesToFile(path, CutTo(bytes, bytes.size() - 3));
    std::int32_t width = 0;
    std::int32_t height = 0;
    Surface surface;
    const CheckResult checked = CheckAndLoad(surface, path, width, height);
    ASSERT_TRUE(checked.accepted) << checked.problem;
    EXPECT_TRUE(SurfaceIs(surface, ExpectedSurface(161, 9, recipe.pixel)));
    WriteBytesToFile(path, CutTo(bytes, bytes.size() - 4));
    ByteFile picture;
    EXPECT_FALSE(CheckFile(path, picture).accepted);
    std::remove(path.c_str());
}

// A picture that loses its end after the check (another program cut it) stops
// the run at the first missing byte, with code 100.
TEST(PictureReadFailureDeathTest, FileCutAfterTheCheckStopsWithCode100) {
    BmpRecipe recipe = Recipe(1024, 512, 4); // 256 KiB of pixels: more than the file's buffer
    recipe.pixel = Stripes({0, 15}, recipe.width);
    const std::string path = TempPath("shrinking.bmp");
    WriteBytesToFile(path, BuildBmp(recipe));
    EXPECT_EXIT(RunAsProgram([&] {
                    Console console;
                    Surface surface;
                    ByteFile picture;
                    PictureFormat format;
                    std::string problem;
                    if (OpenForReading(picture, path).code != 0 ||
                        !ReadPictureFormat(console, picture, format, problem)) {
                        std::_Exit(3);
                    }
                    if (truncate(path.c_str(), 150 * 1024) != 0) {
                        std::_Exit(4);
                    }
                    InitGraphWithoutWindow(surface, format.trackWidth, format.height);
                    std::int32_t width = 0;
                    std::int32_t height = 0;
                    LoadPicture(surface, console, picture, format, width, height);
                    std::_Exit(5);
                }),
                testing::ExitedWithCode(100), "cannot read .*shrinking.bmp");
    std::remove(path.c_str());
}

} // namespace
