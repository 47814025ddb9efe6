// SPDX-License-Identifier: GPL-2.0-or-later
// Rows of whole bytes a pixel (8-bit indices; 16-, 24- and 32-bit colours),
// which are read a stretch of one colour at a time: one pixel unlike its
// neighbours, at every place of a row, differing in a bit of its colour or
// only in a bit that the colour mask leaves out, on a picture of one colour
// and on one of two. It is counted, and drawn, as its colour bits say.

#include "picture/picture.hpp"

#include "surface/surface.hpp"
#include "tests/picture/picture_support.hpp"
#include "tests/support/bmp_builder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct ColourForm {
    const char* name;
    std::uint16_t bits;
    std::uint32_t compression; // 0 none, 3 bit fields, 6 bit fields with alpha
    std::array<std::uint32_t, 4> masks;
    std::uint32_t colourMask; // the bits that make a pixel's colour
    std::uint32_t colour;     // the picture's colour
    std::uint32_t second;     // the right third's, in pictures of two colours
    // Bits that make another colour when changed, in each byte that has some;
    // and bits that the colour mask leaves out.
    std::vector<std::uint32_t> colourBits;
    std::vector<std::uint32_t> ignoredBits;
};

constexpr std::array<std::uint32_t, 4> kNoMasks = {0, 0, 0, 0};

const ColourForm kForms[] = {
    {"EightBitIndices", 8, 0, kNoMasks, 0xFF, 0x03, 0xC0, {0x01, 0x80}, {}},
    {"SixteenBits555", 16, 0, kNoMasks, 0x7FFF, 0x1234, 0x6DCB, {0x0001, 0x4000}, {0x8000}},
    {"SixteenBits565",
     16,
     3,
     {0xF800, 0x07E0, 0x001F, 0},
     0xFFFF,
     0xA5A5,
     0x5A5A,
     {0x0020, 0x8000},
     {}},
    // Masks that leave out the top bit and the lowest blue bit, in the same
    // byte as colour bits.
    {"SixteenBitsMasksWithHoles",
     16,
     3,
     {0x7C00, 0x03E0, 0x001E, 0},
     0x7FFE,
     0x1234,
     0x4BCA,
     {0x0002, 0x0400},
     {0x0001, 0x8000}},
    {"SixteenBits4444Alpha",
     16,
     6,
     {0x0F00, 0x00F0, 0x000F, 0xF000},
     0x0FFF,
     0x0123,
     0x0ABC,
     {0x0001, 0x0100},
     {0x1000, 0x8000}},
    {"TwentyFourBits",
     24,
     0,
     kNoMasks,
     0xFFFFFF,
     0x102030,
     0xEFDFCF,
     {0x000001, 0x000100, 0x800000},
     {}},
    {"ThirtyTwoBitsUnusedByte",
     32,
     0,
     kNoMasks,
     0x00FFFFFF,
     0x00102030,
     0x00EFDFCF,
     {0x000001, 0x000100, 0x800000},
     {0x01000000, 0x80000000}},
    {"ThirtyTwoBitsAlphaMasks",
     32,
     6,
     {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
     0x00FFFFFF,
     0xFF102030,
     0xFFEFDFCF,
     {0x000001, 0x010000},
     {0x01000000}},
    // The colour in the high three bytes, alpha in the low one.
    {"ThirtyTwoBitsColourInHighBytes",
     32,
     3,
     {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
     0xFFFFFF00,
     0x10203000,
     0xEFDFCF00,
     {0x00000100, 0x80000000},
     {0x00000001, 0x00000080}},
    // 11-11-10: every bit is a colour bit.
    {"ThirtyTwoBitsAllColour",
     32,
     3,
     {0xFFE00000, 0x001FFC00, 0x000003FF, 0},
     0xFFFFFFFF,
     0x12345678,
     0xEDCBA987,
     {0x00000001, 0x80000000},
     {}},
};

// How the pixel that stands out is made, and what the picture then holds.
struct Variant {
    const char* name;
    bool twoColours;  // the right third of every row in the second colour
    bool colourBit;   // the pixel differs in a colour bit, else in an ignored one
    int coloursInUse; // as counted
};

const Variant kVariants[] = {
    {"AnotherColourOnOne", false, true, 2},
    {"IgnoredBitOnOne", false, false, 1},
    {"ThirdColourOnTwo", true, true, 3},
    {"IgnoredBitOnTwo", true, false, 2},
};

std::uint32_t Background(const ColourForm& form, const Variant& variant, std::int32_t width,
                         std::int32_t x) {
    return variant.twoColours && x >= width * 2 / 3 ? form.second : form.colour;
}

std::string WriteForm(const ColourForm& form, std::int32_t width, std::int32_t height,
                      std::function<std::uint32_t(std::int32_t, std::int32_t)> pixel) {
    BmpRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bitsPerPixel = form.bits;
    recipe.compression = form.compression;
    if (form.compression != 0) {
        recipe.masks = form.masks;
    }
    recipe.pixel = std::move(pixel);
    const std::string path = TempPath(std::string(form.name) + ".bmp");
    WriteBytesToFile(path, BuildBmp(recipe));
    return path;
}

void PrintTo(const ColourForm& form, std::ostream* out) {
    *out << form.name;
}

class ColourRunsTest : public testing::TestWithParam<ColourForm> {};

// Row y of the picture has its odd pixel at x = y, so that it stands at every
// place of a row once; the bottom row, whose first pixel gives the marked
// colour, has none. Widths that leave a part of a byte of the track, and one
// whose rows are several hundred bytes long.
TEST_P(ColourRunsTest, PixelAtEveryPlaceIsDrawnByItsColourBits) {
    const ColourForm& form = GetParam();
    for (const Variant& variant : kVariants) {
        for (const std::uint32_t bit : variant.colourBit ? form.colourBits : form.ignoredBits) {
            for (const std::int32_t width : {9, 17, 403}) {
                SCOPED_TRACE(std::string(variant.name) + ", bit " + std::to_string(bit) +
                             ", width " + std::to_string(width));
                const auto pixel = [&form, &variant, width, bit](std::int32_t x, std::int32_t y) {
                    const std::uint32_t background = Background(form, variant, width, x);
                    return x == y ? background ^ bit : background;
                };
                const std::string path = WriteForm(form, width, width + 1, pixel);
                std::int32_t trackWidth = 0;
                std::int32_t height = 0;
                Surface surface;
                const CheckResult checked = CheckAndLoad(surface, path, trackWidth, height);
                std::remove(path.c_str());
                ASSERT_TRUE(checked.accepted) << checked.problem;
                EXPECT_EQ(checked.format.coloursInUse, variant.coloursInUse);
                const std::uint32_t mask = form.colourMask;
                EXPECT_TRUE(SurfaceIs(
                    surface, ExpectedSurface(width, width + 1,
                                             [&pixel, mask](std::int32_t x, std::int32_t y) {
                                                 return pixel(x, y) & mask;
                                             })));
            }
        }
    }
}

// The colour count sees the one pixel that stands out, wherever it is in its
// row, and only when a colour bit makes it stand out.
TEST_P(ColourRunsTest, SinglePixelAtEveryPlaceIsCountedByItsColourBits) {
    const ColourForm& form = GetParam();
    constexpr std::int32_t kWidth = 403;
    constexpr std::int32_t kRow = 4;
    for (const Variant& variant : kVariants) {
        const std::vector<std::uint32_t>& bits =
            variant.colourBit ? form.colourBits : form.ignoredBits;
        if (bits.empty()) {
            continue;
        }
        for (std::int32_t at = 0; at < kWidth; ++at) {
            const std::uint32_t bit = bits[static_cast<std::size_t>(at) % bits.size()];
            const auto pixel = [&form, &variant, at, bit](std::int32_t x, std::int32_t y) {
                const std::uint32_t background = Background(form, variant, kWidth, x);
                return x == at && y == kRow ? background ^ bit : background;
            };
            const std::string path = WriteForm(form, kWidth, 8, pixel);
            ByteFile picture;
            const CheckResult checked = CheckFile(path, picture);
            if (checked.accepted) {
                CloseFile(picture);
            }
            std::remove(path.c_str());
            ASSERT_TRUE(checked.accepted) << checked.problem;
            ASSERT_EQ(checked.format.coloursInUse, variant.coloursInUse)
                << variant.name << ", pixel (" << at << ", " << kRow << "), bit " << bit;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Picture, ColourRunsTest, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<ColourForm>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
