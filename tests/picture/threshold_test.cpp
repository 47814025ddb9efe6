// SPDX-License-Identifier: GPL-2.0-or-later
// Thresholding: the colour every form of pixel value stands for, the side of
// the threshold its luminance lies on, the option's values, and pictures of
// every form taken in two.

#include "picture/threshold.hpp"

#include "base/track_geometry.hpp"
#include "tests/picture/picture_support.hpp"
#include "tests/support/bmp_builder.hpp"
#include "tests/support/png_builder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

// ---------------------------------------------------------------------------
// The colour of a value, every form.

ValueColours Form(ValueForm form, int sampleBits) {
    // Fields not set here keep the defaults of ValueColours; Keyed, Masks and Palette each start
    // from such a value and add only what their form needs.
    ValueColours colours;
    colours.form = form;
    colours.sampleBits = sampleBits;
    return colours;
}

// Takes the form by value, so the caller's copy stays as it was. The key is a whole pixel value,
// not one sample: for 16-bit RGB the three samples packed as 0x111122223333. The table expects a
// match to change alpha alone: with key 0x40, value 0x40 keeps its grey 0x4040 at alpha 0, while
// 0x41 is opaque.
ValueColours Keyed(ValueColours colours, std::uint64_t key) {
    colours.keyed = true;
    colours.key = key;
    return colours;
}

ValueColours Masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    // The sample size is 0 because each mask's own width gives the channel's range. Five bits of
    // blue holding 1 make 65535 / 31 = 2114, six bits of green 65535 / 63 = 1040, ten bits of blue
    // 65535 / 1023 = 64. A mask of 0 gives a channel of 0.
    ValueColours colours = Form(ValueForm::Masks, 0);
    colours.masks = {red, green, blue};
    return colours;
}

ValueColours Palette() {
    ValueColours colours = Form(ValueForm::Palette, 8);
    // Two entries, so value 1 is the last one and value 2 lies past the end, where the table
    // expects opaque black. Entry 1 has four different channels, so that swapped channels or a
    // dropped alpha would show.
    colours.palette = {PixelColour{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                       PixelColour{0x1010, 0x2020, 0x3030, 0x8080}};
    return colours;
}

// One pixel value and the colour it must give. Samples narrower than 16 bits are stretched to full
// scale, not shifted: 2 of 2 bits is 2 * 65535 / 3 = 43690, 5 of 4 bits is 5 * 65535 / 15 = 21845,
// and 0x80 of 8 bits is 0x8080.
struct ColourCase {
    // Becomes part of the GoogleTest name, so it must be unique in its table and hold no spaces or
    // punctuation.
    const char* name;
    ValueColours colours;
    std::uint64_t value;
    PixelColour colour;
};

// clang-format off
const ColourCase kColourCases[] = {
    {"Grey1", Form(ValueForm::Grey, 1), 1, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
    {"Grey2", Form(ValueForm::Grey, 2), 2, {43690, 43690, 43690, 0xFFFF}},
    {"Grey4", Form(ValueForm::Grey, 4), 5, {21845, 21845, 21845, 0xFFFF}},
    {"Grey8", Form(ValueForm::Grey, 8), 0x80, {0x8080, 0x8080, 0x8080, 0xFFFF}},
    {"Grey16", Form(ValueForm::Grey, 16), 0x1234, {0x1234, 0x1234, 0x1234, 0xFFFF}},
    {"Grey8Keyed", Keyed(Form(ValueForm::Grey, 8), 0x40), 0x40, {0x4040, 0x4040, 0x4040, 0}},
    {"Grey8NotTheKey", Keyed(Form(ValueForm::Grey, 8), 0x40), 0x41, {0x4141, 0x4141, 0x4141, 0xFFFF}},
    {"GreyAlpha8", Form(ValueForm::GreyAlpha, 8), 0x8040, {0x8080, 0x8080, 0x8080, 0x4040}},
    {"GreyAlpha16", Form(ValueForm::GreyAlpha, 16), 0x12345678, {0x1234, 0x1234, 0x1234, 0x5678}},
    {"Rgb8", Form(ValueForm::Rgb, 8), 0x102030, {0x1010, 0x2020, 0x3030, 0xFFFF}},
    {"Rgb16", Form(ValueForm::Rgb, 16), 0x111122223333, {0x1111, 0x2222, 0x3333, 0xFFFF}},
    {"Rgb16Keyed", Keyed(Form(ValueForm::Rgb, 16), 0x111122223333), 0x111122223333, {0x1111, 0x2222, 0x3333, 0}},
    {"Rgba8", Form(ValueForm::Rgba, 8), 0x10203040, {0x1010, 0x2020, 0x3030, 0x4040}},
    {"Rgba16", Form(ValueForm::Rgba, 16), 0x1111222233334444, {0x1111, 0x2222, 0x3333, 0x4444}},
    {"PaletteEntry", Palette(), 1, {0x1010, 0x2020, 0x3030, 0x8080}},
    {"PalettePastItsEnd", Palette(), 2, {0, 0, 0, 0xFFFF}},
    {"Masks555Red", Masks(0x7C00, 0x03E0, 0x001F), 0x7C00, {0xFFFF, 0, 0, 0xFFFF}},
    {"Masks555LowBlue", Masks(0x7C00, 0x03E0, 0x001F), 0x0001, {0, 0, 2114, 0xFFFF}},
    {"Masks565Green", Masks(0xF800, 0x07E0, 0x001F), 0x07E0, {0, 0xFFFF, 0, 0xFFFF}},
    {"Masks565LowGreen", Masks(0xF800, 0x07E0, 0x001F), 0x0020, {0, 1040, 0, 0xFFFF}},
    {"Masks888", Masks(0xFF0000, 0x00FF00, 0x0000FF), 0xFF8000, {0xFFFF, 0x8080, 0, 0xFFFF}},
    {"MasksOfTenBits", Masks(0x3FF00000, 0x000FFC00, 0x000003FF), 0x3FF00001, {0xFFFF, 0, 64, 0xFFFF}},
    {"MaskEmpty", Masks(0xFF0000, 0, 0x0000FF), 0xFFFFFF, {0xFFFF, 0, 0xFFFF, 0xFFFF}},
};
// clang-format on

void PrintTo(const ColourCase& test, std::ostream* out) {
    *out << test.name;
}

class ValueColourTest : public testing::TestWithParam<ColourCase> {};

TEST_P(ValueColourTest, GivesTheColourAt16BitsAChannel) {
    const ColourCase& test = GetParam();
    const PixelColour colour = ColourOfValue(test.colours, test.value);
    // One check a channel, so that a failure tells which channel is off and the others are still
    // compared.
    EXPECT_EQ(colour.red, test.colour.red);
    EXPECT_EQ(colour.green, test.colour.green);
    EXPECT_EQ(colour.blue, test.colour.blue);
    EXPECT_EQ(colour.alpha, test.colour.alpha);
}

INSTANTIATE_TEST_SUITE_P(Threshold, ValueColourTest, testing::ValuesIn(kColourCases),
                         [](const testing::TestParamInfo<ColourCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// The side of the threshold.

struct SideCase {
    const char* name;
    // At 16 bits a channel, alpha included. A colour that is not opaque is laid over white first:
    // black at alpha 0x8000 lets 32767 / 65535 of the white through, just under 50 %, so it is
    // light at 49 and dark at 51.
    PixelColour colour;
    int percent;
    // True only for a luminance strictly below the threshold. Hence nothing is dark at 0, and pure
    // white is not dark even at 100.
    bool dark;
};

constexpr std::uint32_t kOpaque = 0xFFFF;

// clang-format off
const SideCase kSideCases[] = {
    {"BlackAtZeroIsNotBelow", {0, 0, 0, kOpaque}, 0, false},
    {"BlackAtOne", {0, 0, 0, kOpaque}, 1, true},
    {"WhiteAtAHundredIsNotBelow", {0xFFFF, 0xFFFF, 0xFFFF, kOpaque}, 100, false},
    {"NearWhiteAtAHundred", {0xFFFF, 0xFFFF, 0xFFFE, kOpaque}, 100, true},
    // 20 % of 65535 is 13107 exactly: that grey is on the threshold, not below.
    {"GreyOnTheThreshold", {13107, 13107, 13107, kOpaque}, 20, false},
    {"GreyJustBelow", {13106, 13106, 13106, kOpaque}, 20, true},
    // Rec. 601: pure green weighs 0.587, pure red 0.299, pure blue 0.114.
    {"GreenAt58", {0, 0xFFFF, 0, kOpaque}, 58, false},
    {"GreenAt59", {0, 0xFFFF, 0, kOpaque}, 59, true},
    {"RedAt29", {0xFFFF, 0, 0, kOpaque}, 29, false},
    {"RedAt30", {0xFFFF, 0, 0, kOpaque}, 30, true},
    {"BlueAt11", {0, 0, 0xFFFF, kOpaque}, 11, false},
    {"BlueAt12", {0, 0, 0xFFFF, kOpaque}, 12, true},
    // Over white: transparent black is white, half-transparent black mid-grey.
    {"TransparentBlack", {0, 0, 0, 0}, 100, false},
    {"HalfTransparentBlackAt49", {0, 0, 0, 0x8000}, 49, false},
    {"HalfTransparentBlackAt51", {0, 0, 0, 0x8000}, 51, true},
};
// clang-format on

void PrintTo(const SideCase& test, std::ostream* out) {
    *out << test.name;
}

class SideTest : public testing::TestWithParam<SideCase> {};

// The luminance must not be rounded to a whole number before it is compared: with blue one step
// short of white it is about 65534.89, which has to count as below 65535 at 100 %, where rounding
// would make it white.
TEST_P(SideTest, DarkBelowThePercentOfFullScale) {
    const SideCase& test = GetParam();
    EXPECT_EQ(IsDarkColour(test.colour, test.percent), test.dark);
}

INSTANTIATE_TEST_SUITE_P(Threshold, SideTest, testing::ValuesIn(kSideCases),
                         [](const testing::TestParamInfo<SideCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// The option's values.

TEST(ThresholdOption, TakesAWholePercentOrTheDefault) {
    // The bare option stands for the default percent. Digits are read as decimal whatever zeros
    // lead them: 075 is 75, not the octal 61.
    const std::vector<std::pair<const char*, int>> taken = {
        {"--threshold", kDefaultThresholdPercent},
        {"--threshold=0", 0},
        {"--threshold=7", 7},
        {"--threshold=075", 75},
        {"--threshold=100", 100},
        // A leading "+", as every number the programs take may have.
        {"--threshold=+5", 5},
        {"--threshold=+100", 100}};
    for (const auto& [argument, percent] : taken) {
        std::string problem;
        EXPECT_TRUE(IsThresholdOption(argument)) << argument;
        // Compared as an optional, because 0 is a valid percent and must stay distinct from the
        // empty result that means a refusal.
        EXPECT_EQ(ReadThresholdOption(argument, problem), std::optional<int>(percent)) << argument;
        EXPECT_EQ(problem, "") << argument;
    }
    // The way back, from a percent to the option's text, gives a form that the reader above takes.
    EXPECT_EQ(ThresholdOptionText(25), "--threshold=25");
}

TEST(ThresholdOption, RefusesAnyOtherValueInOneLine) {
    // Covers a missing value, text, numbers on either side of the range, stray or doubled signs,
    // fractions, a unit, a space, and a number too large for a 32-bit int, which must be refused
    // rather than wrapped.
    for (const char* argument :
         {"--threshold=", "--threshold=abc", "--threshold=101", "--threshold=-1", "--threshold=+",
          "--threshold=++5", "--threshold=+101", "--threshold=5.5", "--threshold=50%",
          "--threshold= 5", "--threshold=99999999999999"}) {
        std::string problem;
        // Recognising the option does not depend on its value. A bad value is still this option,
        // and so gets the message about the range below.
        EXPECT_TRUE(IsThresholdOption(argument)) << argument;
        EXPECT_EQ(ReadThresholdOption(argument, problem), std::nullopt) << argument;
        EXPECT_NE(problem.find("give a whole number from 0 to 100"), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
    // Near misses of the name: the option must begin with two dashes and be followed by nothing or
    // by "=", so neither a longer word nor digits set right behind it will do.
    for (const char* other : {"--thresholds", "--threshold50", "-threshold", "threshold=5"}) {
        EXPECT_FALSE(IsThresholdOption(other)) << other;
    }
}

// ---------------------------------------------------------------------------
// Pictures of every form, taken in two at 50 %: each column holds one of the
// values, the first of them at the bottom left.

struct PictureCase {
    const char* name;
    // Makes the whole file's bytes from a function that gives the pixel value of a column. Rows do
    // not enter into it, so a picture consists of vertical stripes.
    std::function<std::vector<std::uint8_t>(const std::function<std::uint64_t(std::int32_t)>&)>
        build;
    // Repeated across the width: five values over 13 columns run 0 to 4, 0 to 4, then 0 to 2.
    // Where a form has alpha it is the lowest sample: grey-alpha 0x0080 is black at 128 / 255,
    // which over white leaves 49.8 % and is dark, while 0x007E leaves 50.6 % and is light.
    std::vector<std::uint64_t> values;
    std::vector<bool> dark; // of each value at 50 %
};

// Not a multiple of 8, so at 1 bit a pixel, and at 2 and 4, a row ends inside a byte.
constexpr std::int32_t kFormWidth = 13; // widened to 16
// One row more than the 8 x 8 block of PNG interlacing, so the interlaced cases start a second
// block.
constexpr std::int32_t kFormHeight = 9;

// Binds a recipe to the fixed picture size and leaves only the column values open. The recipe is
// captured by value because the returned function lives on in the case table, long after the
// argument is gone.
std::function<std::vector<std::uint8_t>(const std::function<std::uint64_t(std::int32_t)>&)>
BmpOf(BmpRecipe recipe) {
    return [recipe](const std::function<std::uint64_t(std::int32_t)>& column) {
        // The captured recipe is const inside this lambda, so the size and pixels are set on a
        // copy and each call starts from the same recipe.
        BmpRecipe r = recipe;
        r.width = kFormWidth;
        r.height = kFormHeight;
        r.pixel = [column](std::int32_t x, std::int32_t) {
            // The table's values are 64 bits wide for the sake of PNG; those of the BMP cases fit
            // in 32, so the cast loses nothing.
            return static_cast<std::uint32_t>(column(x));
        };
        return BuildBmp(r);
    };
}

// The PNG counterpart of BmpOf. The column's value is passed on whole, as four samples of 16 bits
// fill all 64 bits.
std::function<std::vector<std::uint8_t>(const std::function<std::uint64_t(std::int32_t)>&)>
PngOf(PngRecipe recipe) {
    return [recipe](const std::function<std::uint64_t(std::int32_t)>& column) {
        PngRecipe r = recipe;
        r.width = kFormWidth;
        r.height = kFormHeight;
        r.pixel = [column](std::int32_t x, std::int32_t) { return column(x); };
        return BuildPng(r);
    };
}

// The palette is left empty for the forms of 16 bits and more, whose pixels hold their colour
// themselves.
BmpRecipe BmpForm(std::uint16_t bits, std::uint32_t header, std::uint32_t compression,
                  std::vector<std::uint32_t> palette) {
    BmpRecipe recipe;
    recipe.bitsPerPixel = bits;
    recipe.infoHeaderSize = header;
    recipe.compression = compression;
    recipe.palette = std::move(palette);
    return recipe;
}

BmpRecipe BmpMasks(std::array<std::uint32_t, 4> masks) {
    // Compression 3 is BMP's bit-fields form, in which the file's masks say where the channels
    // lie. Without it a 16-bit picture is read as 5-5-5, as the Bmp555 case is.
    BmpRecipe recipe = BmpForm(16, 40, 3, {});
    recipe.masks = masks;
    return recipe;
}

PngRecipe PngForm(int colourType, int bitDepth, bool interlaced = false) {
    PngRecipe recipe;
    recipe.colourType = colourType;
    recipe.bitDepth = bitDepth;
    recipe.interlaced = interlaced;
    return recipe;
}

PngRecipe PngPalette(bool interlaced) {
    PngRecipe recipe = PngForm(PNG_COLOR_TYPE_PALETTE, 8, interlaced);
    // Entries 1 and 4 are the same black and differ only in the alpha list, which runs in step
    // with this one. The first must come out dark and the other light, so a reader that ignored
    // palette alpha would fail here.
    recipe.palette = {0xFFFFFF, 0x000000, 0x7F7F7F, 0x808080, 0x000000};
    recipe.paletteAlpha = {0xFF, 0xFF, 0xFF, 0xFF, 0x00}; // the last is transparent: white
    return recipe;
}

PngRecipe PngKeyed(int colourType, int bitDepth, std::uint64_t key) {
    PngRecipe recipe = PngForm(colourType, bitDepth);
    // The flag is needed beside the value because 0 is a key like any other: both keyed cases make
    // black transparent, which over white is light.
    recipe.transparentValueGiven = true;
    recipe.transparentValue = key;
    return recipe;
}

// Palette greys 0x7F and 0x80 lie either side of 50 %: 0x7F / 0xFF is 49.8 %.
const std::vector<std::uint32_t> kGreyPalette = {0xFFFFFF, 0x000000, 0x7F7F7F, 0x808080, 0x102030};

// clang-format off
const PictureCase kPictureCases[] = {
    {"BmpOneBit", BmpOf(BmpForm(1, 40, 0, {0xFFFFFF, 0x000000})), {0, 1}, {false, true}},
    {"BmpFourBits", BmpOf(BmpForm(4, 40, 0, kGreyPalette)), {0, 1, 2, 3, 4}, {false, true, true, false, true}},
    {"BmpEightBits", BmpOf(BmpForm(8, 40, 0, kGreyPalette)), {0, 1, 2, 3, 4}, {false, true, true, false, true}},
    {"BmpCoreHeaderPalette", BmpOf(BmpForm(8, 12, 0, kGreyPalette)), {0, 1, 2, 3, 4}, {false, true, true, false, true}},
    {"BmpDarkAtBottomLeft", BmpOf(BmpForm(8, 40, 0, kGreyPalette)), {1, 0, 2, 3}, {true, false, true, false}},
    // 16/31 is 51.6 %, 15/31 48.4 %.
    {"Bmp555", BmpOf(BmpForm(16, 40, 0, {})), {0x7FFF, 0x0000, 0x4210, 0x3DEF}, {false, true, false, true}},
    // 32/63 is 50.8 %, 31/63 49.2 % (green alone: only 0.587 of it).
    {"Bmp565", BmpOf(BmpMasks({0xF800, 0x07E0, 0x001F, 0})), {0xFFFF, 0x0000, 0x8410, 0x7BEF, 0x07E0}, {false, true, false, true, false}},
    {"Bmp24", BmpOf(BmpForm(24, 40, 0, {})), {0xFFFFFF, 0x000000, 0x7F7F7F, 0x808080, 0x00FF00, 0xFF0000}, {false, true, true, false, false, true}},
    // The high byte of a 32-bit pixel without bit fields is not part of its colour.
    {"Bmp32", BmpOf(BmpForm(32, 40, 0, {})), {0x00FFFFFF, 0xFF000000, 0x007F7F7F, 0x12808080}, {false, true, true, false}},
    {"PngGrey1", PngOf(PngForm(PNG_COLOR_TYPE_GRAY, 1)), {1, 0}, {false, true}},
    {"PngGrey2", PngOf(PngForm(PNG_COLOR_TYPE_GRAY, 2)), {3, 0, 1, 2}, {false, true, true, false}},
    {"PngGrey4", PngOf(PngForm(PNG_COLOR_TYPE_GRAY, 4)), {15, 0, 7, 8}, {false, true, true, false}},
    {"PngGrey8", PngOf(PngForm(PNG_COLOR_TYPE_GRAY, 8)), {0xFF, 0x00, 0x7F, 0x80}, {false, true, true, false}},
    {"PngGrey16", PngOf(PngForm(PNG_COLOR_TYPE_GRAY, 16)), {0xFFFF, 0x0000, 0x7FFF, 0x8000}, {false, true, true, false}},
    {"PngGrey16Interlaced", PngOf(PngForm(PNG_COLOR_TYPE_GRAY, 16, true)), {0xFFFF, 0x0000, 0x7FFF, 0x8000}, {false, true, true, false}},
    {"PngGreyKeyed", PngOf(PngKeyed(PNG_COLOR_TYPE_GRAY, 8, 0x00)), {0x7F, 0x00, 0x80}, {true, false, false}},
    {"PngPalette", PngOf(PngPalette(false)), {0, 1, 2, 3, 4}, {false, true, true, false, false}},
    {"PngPaletteInterlaced", PngOf(PngPalette(true)), {0, 1, 2, 3, 4}, {false, true, true, false, false}},
    {"PngRgb8", PngOf(PngForm(PNG_COLOR_TYPE_RGB, 8)), {0xFFFFFF, 0x000000, 0x7F7F7F, 0x808080, 0x00FF00}, {false, true, true, false, false}},
    {"PngRgb16", PngOf(PngForm(PNG_COLOR_TYPE_RGB, 16)), {0xFFFFFFFFFFFF, 0x000000000000, 0x7FFF7FFF7FFF, 0x800080008000}, {false, true, true, false}},
    {"PngRgbKeyed", PngOf(PngKeyed(PNG_COLOR_TYPE_RGB, 8, 0x000000)), {0x7F7F7F, 0x000000, 0x808080}, {true, false, false}},
    {"PngGreyAlpha8", PngOf(PngForm(PNG_COLOR_TYPE_GRAY_ALPHA, 8)), {0xFFFF, 0x00FF, 0x0000, 0x0080, 0x007E}, {false, true, false, true, false}},
    {"PngGreyAlpha16", PngOf(PngForm(PNG_COLOR_TYPE_GRAY_ALPHA, 16)), {0xFFFFFFFF, 0x0000FFFF, 0x00000000, 0x00008001}, {false, true, false, true}},
    {"PngRgba8", PngOf(PngForm(PNG_COLOR_TYPE_RGB_ALPHA, 8)), {0xFFFFFFFF, 0x000000FF, 0x00000000, 0x00000080, 0x0000007E}, {false, true, false, true, false}},
    {"PngRgba16Interlaced", PngOf(PngForm(PNG_COLOR_TYPE_RGB_ALPHA, 16, true)), {0xFFFFFFFFFFFFFFFF, 0x000000000000FFFF, 0x0000000000000000}, {false, true, false}},
};
// clang-format on

void PrintTo(const PictureCase& test, std::ostream* out) {
    *out << test.name;
}

class ThresholdFormTest : public testing::TestWithParam<PictureCase> {};

// Writes the case's picture to a file, loads it at 50 % and compares the whole surface with one
// worked out from the dark list alone.
TEST_P(ThresholdFormTest, MarksThePixelsOnTheBottomLeftPixelsSide) {
    const PictureCase& test = GetParam();
    // The file's columns repeat by the length of one list and the expected ones by the length of
    // the other; with unequal lengths the two would drift apart. Stopping here also comes before
    // the file is written, so none is left behind.
    ASSERT_EQ(test.values.size(), test.dark.size());
    const auto column = [&test](std::int32_t x) {
        return test.values[static_cast<std::size_t>(x) % test.values.size()];
    };
    // Named after the case, so that no two cases share a file.
    const std::string path = TempPath(std::string("form_") + test.name);
    WriteBytesToFile(path, test.build(column));
    // Inverted after the threshold: the bottom-left pixel's side is cleared.
    LoadBothWays(path, 50, [&](const Loaded& loaded) {
        EXPECT_EQ(loaded.width, TrackWidthOf(kFormWidth));
        // The reference is the bottom-left pixel's value after thresholding, 1 for dark and 0 for
        // light, not its value in the file. Column 0 holds the first value, hence dark[0].
        EXPECT_EQ(loaded.checked.format.reference, test.dark[0] ? 1u : 0u);
        // Gives the two-valued picture, not the marks: ExpectedSurface gets these 0s and 1s along
        // with the inversion of the load being checked.
        const PixelFunction side = [&test](std::int32_t x, std::int32_t) -> std::uint64_t {
            return test.dark[static_cast<std::size_t>(x) % test.dark.size()] ? 1 : 0;
        };
        EXPECT_TRUE(SurfaceIs(loaded.surface,
                              ExpectedSurface(kFormWidth, kFormHeight, side, loaded.invert)));
    });
    // Reached even when a comparison above fails, since the EXPECT checks do not leave the test.
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Threshold, ThresholdFormTest, testing::ValuesIn(kPictureCases),
                         [](const testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
