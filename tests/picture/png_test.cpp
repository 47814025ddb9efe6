// SPDX-License-Identifier: GPL-2.0-or-later
// PNG pictures built with libpng's writer: every colour type and bit depth,
// interlaced or not, compared at full precision with alpha; the chunks that
// change nothing; an animated PNG's default image; files read by what they
// are, whatever their names; and every kind of damage, refused.

#include "picture/picture.hpp"
#include "tests/support/program_end.hpp"

#include "base/track_geometry.hpp"
#include "surface/surface.hpp"
#include "tests/picture/picture_support.hpp"
#include "tests/support/bmp_builder.hpp"
#include "tests/support/png_builder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Every colour type and depth, each drawn exactly in two colours.

struct PngCase {
    // Forms part of both the test's name and its temporary file's name, so it must be unique in
    // the table and hold only letters and digits, as googletest requires of a parameter name.
    const char* name;
    int colourType;
    // Bits per sample, not per pixel. The values below pack a pixel's samples with the first in
    // the highest bits: 0x80FE at depth 8 is grey 0x80 with alpha 0xFE, and four samples of 16
    // bits just fill the 64 bits of a value.
    int bitDepth;
    // Values as stored: the two differ as little as the depth allows, in the
    // low bits of a sample or in alpha alone.
    std::vector<std::uint64_t> values;
};

// clang-format off
const PngCase kPngCases[] = {
    {"Grey1", PNG_COLOR_TYPE_GRAY, 1, {1, 0}},
    {"Grey2", PNG_COLOR_TYPE_GRAY, 2, {2, 3}},
    {"Grey4", PNG_COLOR_TYPE_GRAY, 4, {14, 15}},
    {"Grey8", PNG_COLOR_TYPE_GRAY, 8, {0x80, 0x81}},
    {"Grey16LowByteOnly", PNG_COLOR_TYPE_GRAY, 16, {0x1234, 0x1235}},
    {"Palette1", PNG_COLOR_TYPE_PALETTE, 1, {0, 1}},
    {"Palette2", PNG_COLOR_TYPE_PALETTE, 2, {3, 1}},
    {"Palette4", PNG_COLOR_TYPE_PALETTE, 4, {9, 10}},
    {"Palette8", PNG_COLOR_TYPE_PALETTE, 8, {200, 7}},
    {"Rgb8BlueLowBit", PNG_COLOR_TYPE_RGB, 8, {0x102030, 0x102031}},
    {"Rgb16RedLowByte", PNG_COLOR_TYPE_RGB, 16, {0x0000FFFF0000, 0x0001FFFF0000}},
    {"GreyAlpha8AlphaOnly", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x80FF, 0x80FE}},
    {"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x0000FFFF, 0x0001FFFF}},
    {"Rgba8AlphaOnly", PNG_COLOR_TYPE_RGB_ALPHA, 8, {0xFFFFFF00, 0xFFFFFF01}},
    {"Rgba16AlphaLowBit", PNG_COLOR_TYPE_RGB_ALPHA, 16, {0xFFFF00000000FFFF, 0xFFFF00000000FFFE}},
};
// clang-format on

struct PngVariant {
    // Joined behind the case's name, so it needs the same letters-and-digits form and must differ
    // from the other variants' names.
    const char* name;
    bool interlaced;
    std::int32_t width;
    std::int32_t height;
};

// Widths and heights that leave every interlace pass a part-filled block,
// and a width that needs no widening.
const PngVariant kVariants[] = {
    {"Plain", false, 37, 11},
    {"Interlaced", true, 37, 11},
    {"InterlacedWhole", true, 24, 16},
};

using PngParam = std::tuple<PngCase, PngVariant>;

// Carries only the parameter type. The instantiation below crosses 15 picture cases with 3
// variants, so the body runs 45 times.
class PngLoadTest : public testing::TestWithParam<PngParam> {};

TEST_P(PngLoadTest, DrawsEveryPixelInTwoColours) {
    // Both names refer into the parameter object, which googletest keeps alive for the whole test.
    const auto& [test, variant] = GetParam();
    PngRecipe recipe;
    recipe.width = variant.width;
    recipe.height = variant.height;
    recipe.colourType = test.colourType;
    recipe.bitDepth = test.bitDepth;
    recipe.interlaced = variant.interlaced;
    // The same pixel function draws the file and, further down, the expected surface, so the two
    // can differ only through the code under test.
    recipe.pixel = Stripes(test.values, recipe.width);
    // Ancillary chunks that must change nothing.
    recipe.gamma = true;
    recipe.texts = {"drawn for a test"};

    const std::string path = TempPath(std::string(test.name) + ".png");
    WriteBytesToFile(path, BuildPng(recipe));
    // Inverted too: an interlaced pass's pixels take the other colour one by one.
    LoadBothWays(path, std::nullopt, [&](const Loaded& loaded) {
        EXPECT_EQ(loaded.checked.format.kind, PictureKind::Png);
        EXPECT_EQ(loaded.checked.format.png.interlaced, variant.interlaced);
        // This is where lost precision shows. Grey samples 0x1234 and 0x1235 cut to 8 bits would
        // both be 0x12 and count as one colour; white with alpha 0 and white with alpha 1 would do
        // the same if alpha were left out.
        EXPECT_EQ(loaded.checked.format.coloursInUse, 2);
        // The loaded width is the widened track width, while the expected surface is built from
        // the picture's own width, and the height stays as it was.
        EXPECT_EQ(loaded.width, TrackWidthOf(variant.width));
        EXPECT_EQ(loaded.height, variant.height);
        // The inversion is passed on because this callback checks both loads, and each one needs
        // an expectation of its own.
        EXPECT_TRUE(SurfaceIs(loaded.surface, ExpectedSurface(variant.width, variant.height,
                                                              recipe.pixel, loaded.invert)));
    });
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Picture, PngLoadTest,
                         testing::Combine(testing::ValuesIn(kPngCases),
                                          testing::ValuesIn(kVariants)),
                         [](const testing::TestParamInfo<PngParam>& info) {
                             // Gives names such as Grey1Plain or Rgba16AlphaLowBitInterlaced, so a
                             // failure tells the picture and the variant without a look at the
                             // parameters.
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// Palette pictures compare indices: two entries of the same colour, and of
// the same transparency, are different colours all the same.
TEST(PngPalette, ComparesIndicesNotTheirColours) {
    PngRecipe recipe;
    recipe.width = 16;
    recipe.height = 8;
    recipe.colourType = PNG_COLOR_TYPE_PALETTE;
    recipe.bitDepth = 4;
    // Entries 1 and 2 are both pure red, and both get alpha 128 on the next line. Entry 0 is not
    // drawn, so the pixels hold just the two indices that look alike.
    recipe.palette = {0x000000, 0xFF0000, 0xFF0000};
    recipe.paletteAlpha = {255, 128, 128};
    recipe.pixel = Stripes({1, 2}, recipe.width);
    std::int32_t width = 0;
    std::int32_t height = 0;
    Surface surface;
    const CheckResult checked =
        CheckAndLoadBytes(surface, "palette.png", BuildPng(recipe), width, height);
    ASSERT_TRUE(checked.accepted) << checked.problem;
    // Comparing by resolved colour and alpha would give 1 here; 2 is reached only if the stored
    // indices are compared.
    EXPECT_EQ(checked.format.coloursInUse, 2);
    EXPECT_TRUE(SurfaceIs(surface, ExpectedSurface(16, 8, recipe.pixel)));
}

// A transparent value (tRNS) of a grey or RGB picture marks nothing apart:
// the samples as stored decide.
TEST(PngTransparency, TransparentValueIsComparedLikeAnyOther) {
    // The two colour types checked are ones whose tRNS chunk holds a single sample value; in a
    // palette picture it holds a list of alphas instead, which the palette test above covers.
    for (const int colourType : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB}) {
        PngRecipe recipe;
        recipe.width = 19;
        recipe.height = 9;
        recipe.colourType = colourType;
        recipe.transparentValueGiven = true;
        recipe.transparentValue = 0x40;
        // The transparent value 0x40 is itself one of the stripes, next to two close neighbours.
        // Were its pixels dropped or merged with others, the count would be below 3.
        recipe.pixel = Stripes({0x40, 0x41, 0x42}, recipe.width);
        std::int32_t width = 0;
        std::int32_t height = 0;
        Surface surface;
        const CheckResult checked =
            CheckAndLoadBytes(surface, "trns.png", BuildPng(recipe), width, height);
        ASSERT_TRUE(checked.accepted) << checked.problem;
        EXPECT_EQ(checked.format.coloursInUse, 3);
        EXPECT_TRUE(SurfaceIs(surface, ExpectedSurface(19, 9, recipe.pixel))) << colourType;
    }
}

// Sets only size and pixels and leaves colour type, bit depth and the rest at the recipe's
// defaults. Callers that change the colour type afterwards must make sure that the values still
// suit it.
PngRecipe GreyRecipe(std::int32_t width, std::int32_t height, std::vector<std::uint64_t> values) {
    PngRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.pixel = Stripes(std::move(values), width);
    return recipe;
}

// A zlib stream that stores the bytes as they are (one stored block).
Bytes StoredZlib(const Bytes& data) {
    // The first two bytes are the zlib header. The third opens a deflate block: its lowest bit
    // marks it as the last one, and the two type bits above are zero for stored data.
    Bytes out = {0x78, 0x01, 0x01};
    // A stored block gives its length in 16 bits, so data may be at most 65535 bytes long; the 200
    // bytes used below fit easily.
    const auto length = static_cast<std::uint16_t>(data.size());
    // The length and then its complement, each with the low byte first. For 200 bytes that is C8
    // 00 37 FF; an inflater rejects the block if the two do not match.
    out.insert(out.end(),
               {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)});
    out.insert(out.end(), data.begin(), data.end());
    // The Adler-32 checksum that ends a zlib stream: a is one plus the sum of the bytes, b the sum
    // of all the values a takes, both modulo 65521. For the single byte 0x41 both end at 66,
    // giving 0x00420042.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = b << 16 | a;
    // Unlike the block length above, the checksum is stored with its high byte first.
    out.insert(out.end(),
               {static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
                static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)});
    return out;
}

// Colour management (sRGB, chromaticities, an ICC profile that libpng finds
// unsound and passes over) and a private chunk change nothing: the samples
// are compared as stored.
TEST(PngAncillaryChunks, ChangeNothing) {
    for (const int colourType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE}) {
        PngRecipe recipe = GreyRecipe(20, 9, {0x10, 0x20, 0x30});
        recipe.colourType = colourType;
        if (colourType == PNG_COLOR_TYPE_RGB) {
            // The grey values are replaced for RGB so that the first two differ only in the lowest
            // bit of blue. Any colour conversion that rounds could merge them and lower the count
            // below 3. In the palette run the values 0x10, 0x20 and 0x30 serve as indices.
            recipe.pixel = Stripes({0x102030, 0x102031, 0xFFFFFF}, 20);
        }
        recipe.gamma = true;
        // PNG wants iCCP and cHRM ahead of the palette as well as of the image data. Put behind
        // PLTE they would be out of place, and the test would exercise misplaced chunks instead of
        // colour management.
        const std::string before = colourType == PNG_COLOR_TYPE_PALETTE ? "PLTE" : "IDAT";
        // An iCCP chunk starts with the profile's name, a zero byte to end it, and a compression
        // method, where 0 means zlib.
        Bytes profile = {'v', 't', 0x00, 0x00};
        // The stream itself is well formed, so it inflates, but 200 equal bytes make no profile:
        // the size field at its start reads 0x41414141 instead of 200.
        const Bytes compressed = StoredZlib(Bytes(200, 0x41));
        profile.insert(profile.end(), compressed.begin(), compressed.end());
        Bytes bytes = WithPngChunk(BuildPng(recipe), before, "iCCP", profile);
        // Eight numbers of four bytes, the length that cHRM must have.
        bytes = WithPngChunk(bytes, before, "cHRM", Bytes(32, 0x01));
        // The small first letter marks the chunk as ancillary, so a reader that does not know it
        // may skip it. A capital there would make it critical, and an unknown critical chunk is an
        // error.
        bytes = WithPngChunk(bytes, "IDAT", "prVt", {'a', 'n', 'y'});
        std::int32_t width = 0;
        std::int32_t height = 0;
        Surface surface;
        const CheckResult checked = CheckAndLoadBytes(surface, "managed.png", bytes, width, height);
        ASSERT_TRUE(checked.accepted) << checked.problem;
        EXPECT_EQ(checked.format.coloursInUse, 3) << colourType;
        EXPECT_TRUE(SurfaceIs(surface, ExpectedSurface(20, 9, recipe.pixel))) << colourType;
    }
}

// An animated PNG: the default image (IDAT) is the picture; the frames, in
// chunks of their own, are passed over.
TEST(PngAnimation, ConvertsTheDefaultImage) {
    const PngRecipe first = GreyRecipe(24, 10, {0, 255});
    PngRecipe second = GreyRecipe(24, 10, {255, 0});
    // Left half 0, right half 255, in place of the stripes the recipe came with. The frame must
    // look different from the default image, or the final comparison could not tell which of them
    // was loaded.
    second.pixel = [](std::int32_t x, std::int32_t) { return x < 12 ? 0u : 255u; };
    const Bytes secondBytes = BuildPng(second);
    const PngChunk secondData = FindPngChunk(secondBytes, "IDAT");

    // acTL: 2 frames, played once.
    Bytes animation = {0, 0, 0, 2, 0, 0, 0, 0};
    // fcTL: sequence, size, offset, delay 1/10 s, dispose and blend ops.
    const auto frameControl = [](std::uint8_t sequence) {
        // The 26 bytes are big-endian fields: four bytes each for sequence, width 24, height 10
        // and the two offsets, two each for the delay's parts 1 and 10, and one each for the two
        // operations.
        return Bytes{0, 0, 0, sequence, 0, 0, 0, 24, 0, 0, 0,  10, 0,
                     0, 0, 0, 0,        0, 0, 0, 0,  1, 0, 10, 0,  0};
    };
    // An fdAT chunk is a sequence number followed by what an IDAT would hold. fcTL and fdAT share
    // one numbering, so after frame controls 0 and 1 this is number 2.
    Bytes frameData = {0, 0, 0, 2};
    // A chunk is a four-byte length, a four-byte type, the data and a four-byte CRC. The data
    // therefore begins 8 bytes behind the chunk's start, and only the data is copied, since the
    // new chunk gets its own frame.
    frameData.insert(
        frameData.end(), secondBytes.begin() + static_cast<std::ptrdiff_t>(secondData.at + 8),
        secondBytes.begin() + static_cast<std::ptrdiff_t>(secondData.at + 8 + secondData.length));
    Bytes bytes = BuildPng(first);
    bytes = WithPngChunk(bytes, "IDAT", "acTL", animation);
    // A frame control ahead of IDAT makes the default image the animation's first frame too.
    bytes = WithPngChunk(bytes, "IDAT", "fcTL", frameControl(0));
    // Each insertion goes directly before IEND, so the order of these two calls is the order in
    // the file: the second frame's control must come before its data.
    bytes = WithPngChunk(bytes, "IEND", "fcTL", frameControl(1));
    bytes = WithPngChunk(bytes, "IEND", "fdAT", frameData);

    std::int32_t width = 0;
    std::int32_t height = 0;
    Surface surface;
    const CheckResult checked = CheckAndLoadBytes(surface, "animated.png", bytes, width, height);
    ASSERT_TRUE(checked.accepted) << checked.problem;
    EXPECT_TRUE(SurfaceIs(surface, ExpectedSurface(24, 10, first.pixel)));
}

// A picture is read by what its bytes are, whatever its name says.
TEST(PictureKindByContent, NameDoesNotDecide) {
    BmpRecipe bmp;
    bmp.width = 16;
    bmp.height = 8;
    bmp.pixel = [](std::int32_t x, std::int32_t y) { return (x + y) % 3 == 0 ? 15u : 0u; };
    const PngRecipe png = GreyRecipe(16, 8, {0, 9});
    // Pairs a misleading or missing extension with the content's true kind and the drawing
    // expected from it. The bitmap's entry refers to bmp, which must therefore outlive the array.
    struct Named {
        const char* name;
        Bytes bytes;
        PictureKind kind;
        PixelFunction pixel;
    };
    const Named files[] = {
        {"bitmap.png", BuildBmp(bmp), PictureKind::Bmp,
         [&bmp](std::int32_t x, std::int32_t y) { return std::uint64_t{bmp.pixel(x, y)}; }},
        {"portable.bmp", BuildPng(png), PictureKind::Png, png.pixel},
        {"no_extension", BuildPng(png), PictureKind::Png, png.pixel},
    };
    for (const Named& file : files) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        Surface surface;
        const CheckResult checked =
            CheckAndLoadBytes(surface, file.name, file.bytes, width, height);
        ASSERT_TRUE(checked.accepted) << file.name << ": " << checked.problem;
        EXPECT_EQ(checked.format.kind, file.kind) << file.name;
        EXPECT_TRUE(SurfaceIs(surface, ExpectedSurface(16, 8, file.pixel))) << file.name;
    }
}

// ---------------------------------------------------------------------------
// Damaged PNGs: each refused with a line that names the file and the damage.

Bytes BasePng() {
    // The damage cases rely on this picture: their messages quote its 40 x 20 size, and BadCrc
    // needs the text chunk to be there. Signature and header chunk take 33 bytes, so a cut at 30
    // falls in the header's CRC and a cut at 40 in the start of the chunk after it.
    PngRecipe recipe = GreyRecipe(40, 20, {0, 255, 128});
    recipe.texts = {"a comment in the middle"};
    return BuildPng(recipe);
}

Bytes FlipByte(Bytes bytes, std::size_t at) {
    // XOR with a value other than zero changes the byte whatever it was, so the damage cannot turn
    // out to be none. An index past the end throws instead of writing outside the buffer.
    bytes.at(at) ^= 0x5A;
    return bytes;
}

Bytes CutAt(Bytes bytes, std::size_t length) {
    // Meant for lengths below the current size; a larger one would pad the file with zero bytes
    // rather than cut it.
    bytes.resize(length);
    return bytes;
}

// One byte of the chunk's CRC changed.
Bytes BadCrc(const std::string& type) {
    const Bytes bytes = BasePng();
    const PngChunk chunk = FindPngChunk(bytes, type);
    // Skips length and type (8 bytes) and the data, which lands on the first byte of the CRC. The
    // data stays intact, so only the checksum can give the chunk away.
    return FlipByte(bytes, chunk.at + 8 + chunk.length);
}

// A byte of the header chunk's data set, its CRC mended.
Bytes WithHeaderByte(std::size_t offset, std::uint8_t value) {
    Bytes bytes = BasePng();
    // The data of IHDR starts at byte 16, behind the 8-byte signature and the chunk's length and
    // type. Offsets used here are 8 for bit depth, 9 for colour type, 10 for compression and 12
    // for interlacing.
    bytes.at(8 + 8 + offset) = value;
    // Without a fresh CRC the file would be refused for its checksum, and the value set here would
    // never be judged.
    MendPngCrc(bytes, FindPngChunk(bytes, "IHDR"));
    return bytes;
}

Bytes WithHeaderNumber(std::size_t offset, std::uint32_t value) {
    Bytes bytes = BasePng();
    // Offset 0 is the width and 4 the height, each four bytes with the highest first.
    SetBigEndian32(bytes, 8 + 8 + offset, value);
    MendPngCrc(bytes, FindPngChunk(bytes, "IHDR"));
    return bytes;
}

Bytes WithoutChunk(const std::string& type) {
    Bytes bytes = BasePng();
    const PngChunk chunk = FindPngChunk(bytes, type);
    // The 12 bytes on top of the data are length, type and CRC, so the chunks on either side meet
    // without a gap.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(chunk.at),
                bytes.begin() + static_cast<std::ptrdiff_t>(chunk.at + 12 + chunk.length));
    return bytes;
}

// One damaged file and the words its refusal must contain. The builder is a plain function
// pointer, so the table's lambdas may capture nothing, and each file is built only when its test
// runs.
struct DamageCase {
    const char* name;
    Bytes (*build)();
    std::vector<std::string> keyWords;
};

// clang-format off
const DamageCase kDamageCases[] = {
    {"BadCrcInHeader", [] { return BadCrc("IHDR"); }, {"damaged PNG", "IHDR", "CRC"}},
    {"BadCrcInImageData", [] { return BadCrc("IDAT"); }, {"damaged PNG", "IDAT", "CRC"}},
    {"BadCrcInTextChunk", [] { return BadCrc("tEXt"); }, {"damaged PNG", "CRC"}},
    {"BadCrcBehindTheImage",
     [] {
         // The chunk sits between the image data and the end chunk, so its bad CRC is met only by
         // a reader that goes on after the last pixel.
         Bytes bytes = WithPngChunk(BasePng(), "IEND", "zzZz", {1, 2, 3});
         const PngChunk chunk = FindPngChunk(bytes, "zzZz");
         return FlipByte(bytes, chunk.at + 8 + chunk.length);
     },
     {"damaged PNG", "CRC"}},
    {"CorruptCompressedData",
     [] {
         Bytes bytes = BasePng();
         const PngChunk chunk = FindPngChunk(bytes, "IDAT");
         // Starting at 2 spares the two bytes of the zlib header, so the damage lies in the
         // compressed data behind it.
         for (std::size_t i = 2; i < chunk.length; i += 3) {
             bytes[chunk.at + 8 + i] ^= 0xA5;
         }
         // With the CRC valid again, the damage has to be found while decompressing.
         MendPngCrc(bytes, chunk);
         return bytes;
     },
     {"damaged PNG"}},
    {"NoImageData", [] { return WithoutChunk("IDAT"); }, {"damaged PNG"}},
    {"CutInsideSignature", [] { return CutAt(BasePng(), 6); }, {"neither a BMP nor a PNG"}},
    {"CutInsideHeaderChunk", [] { return CutAt(BasePng(), 30); },
     {"ends inside its PNG header", "30 bytes"}},
    {"CutBeforeImageData", [] { return CutAt(BasePng(), 40); },
     {"ends after 40 bytes", "inside its PNG header", "cut short"}},
    {"CutInsideImageData",
     [] {
         const Bytes bytes = BasePng();
         // Keeps the chunk's length and type and 12 bytes behind them, so the file ends after the
         // pixel data has begun.
         return CutAt(bytes, FindPngChunk(bytes, "IDAT").at + 20);
     },
     {"inside its PNG pixel data", "cut short"}},
    {"NoEndChunk",
     [] {
         const Bytes bytes = BasePng();
         // Cuts exactly where the end chunk starts: every pixel is there, and only the end is
         // missing.
         return CutAt(bytes, FindPngChunk(bytes, "IEND").at);
     },
     {"without its end chunk (IEND)", "cut short"}},
    {"FirstChunkIsNotTheHeader",
     [] {
         Bytes bytes = BasePng();
         // Byte 12 is the type of the first chunk, behind the signature and the chunk's length.
         // The CRC covers the type and no longer matches, yet the refusal expected is about the
         // wrong first chunk.
         std::memcpy(bytes.data() + 12, "IHDX", 4);
         return bytes;
     },
     {"does not begin with its header chunk"}},
    {"HeaderBitDepth3", [] { return WithHeaderByte(8, 3); }, {"damaged PNG", "bit depth"}},
    {"HeaderColourType5", [] { return WithHeaderByte(9, 5); }, {"damaged PNG", "color type"}},
    {"HeaderPaletteAt16Bits",
     [] {
         // Depth 16 and the palette type are each valid alone; only the pair is forbidden, as
         // palette indices have at most 8 bits.
         Bytes bytes = WithHeaderByte(8, 16);
         bytes.at(8 + 8 + 9) = PNG_COLOR_TYPE_PALETTE;
         // The CRC was mended before the colour type changed, so it has to be mended again.
         MendPngCrc(bytes, FindPngChunk(bytes, "IHDR"));
         return bytes;
     },
     {"damaged PNG"}},
    {"HeaderInterlaceMethod2", [] { return WithHeaderByte(12, 2); },
     {"damaged PNG", "interlace"}},
    {"HeaderCompressionMethod1", [] { return WithHeaderByte(10, 1); }, {"damaged PNG"}},
    {"HeaderWidthZero", [] { return WithHeaderNumber(0, 0); }, {"0 x 20 pixels", "8 to 32767"}},
    {"HeaderWidthLargest", [] { return WithHeaderNumber(0, 0x7FFFFFFF); },
     {"2147483647 x 20 pixels"}},
    {"HeaderHeightBeyond31Bits", [] { return WithHeaderNumber(4, 0xFFFFFFFF); },
     {"40 x 4294967295 pixels"}},
    {"HeaderWidth32761", [] { return WithHeaderNumber(0, 32761); },
     {"32761 pixels wide", "at most 32760"}},
};
// clang-format on

void PrintTo(const DamageCase& test, std::ostream* out) {
    *out << test.name;
}

// The damage cases run through this fixture, which adds nothing but their parameter type.
class PngDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(PngDamageTest, IsRefusedNamingTheFileAndTheDamage) {
    const DamageCase& test = GetParam();
    const std::string path = TempPath(std::string(test.name) + ".png");
    WriteBytesToFile(path, test.build());
    ByteFile picture;
    const CheckResult checked = CheckFile(path, picture);
    // Removed ahead of the assertions, since a failed ASSERT returns at once and would leave the
    // file behind.
    std::remove(path.c_str());
    ASSERT_FALSE(checked.accepted);
    const std::string& problem = checked.problem;
    // Searching backwards from position 0 can match only at the very start, so the message must
    // open with the quoted path and a space.
    EXPECT_EQ(problem.rfind("\"" + path + "\" ", 0), 0u) << problem;
    EXPECT_NE(problem.find(": "), std::string::npos) << "no fix given: " << problem;
    // The refusal has to stay on a single line.
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    for (const std::string& word : test.keyWords) {
        EXPECT_NE(problem.find(word), std::string::npos)
            << "\"" << word << "\" missing from: " << problem;
    }
    // A header that merely claims a size allocates nothing for it.
    EXPECT_LT(checked.largestAllocation, 4096u) << problem;
}

INSTANTIATE_TEST_SUITE_P(Picture, PngDamageTest, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             return std::string(info.param.name);
                         });

// What libpng only warns about is taken: data behind the image, and bytes
// behind the end chunk.
TEST(PngTolerance, TakesWhatLibpngOnlyWarnsAbout) {
    const PngRecipe recipe = GreyRecipe(40, 20, {0, 255});
    Bytes bytes = BuildPng(recipe);
    // Eight loose bytes behind IEND that form no chunk; the picture before them is complete and
    // must load unchanged.
    bytes.insert(bytes.end(), {'t', 'r', 'a', 'i', 'l', 'i', 'n', 'g'});
    std::int32_t width = 0;
    std::int32_t height = 0;
    Surface surface;
    const CheckResult checked = CheckAndLoadBytes(surface, "trailing.png", bytes, width, height);
    ASSERT_TRUE(checked.accepted) << checked.problem;
    EXPECT_TRUE(SurfaceIs(surface, ExpectedSurface(40, 20, recipe.pixel)));
}

// The largest picture a header may claim, over a few bytes of data, is
// refused without the memory its pixels would take: the check runs under a
// limit of 64 MiB more than the process has, where a buffer for the whole
// image would take 8 GiB.
TEST(PngHostileHeaderDeathTest, LargestPictureOverFewBytesNeedsNoLargeMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space that a memory limit cannot allow";
#else
    // The compressed data is made for 8 x 8 pixels. Only the size in the header is raised
    // afterwards, so the file stays tiny.
    PngRecipe recipe = GreyRecipe(8, 8, {0, 1});
    recipe.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    recipe.bitDepth = 16;
    Bytes bytes = BuildPng(recipe);
    // Bytes 16 and 20 hold width and height. At 8 bytes a pixel, 32760 x 32767 comes to
    // 8,587,575,360 bytes, just under 8 GiB.
    SetBigEndian32(bytes, 16, 32760);
    SetBigEndian32(bytes, 20, 32767);
    MendPngCrc(bytes, FindPngChunk(bytes, "IHDR"));
    const std::string path = TempPath("hostile.png");
    WriteBytesToFile(path, bytes);
    // The statement runs in a child process, so the memory limit ends with the child and does not
    // touch the tests that follow.
    EXPECT_EXIT(RunAsProgram([&] {
                    long pages = 0;
                    // The first number in statm is the process's whole virtual size in pages, the
                    // same measure that RLIMIT_AS limits.
                    std::ifstream("/proc/self/statm") >> pages;
                    const rlim_t limit =
                        static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (64 << 20);
                    // Address space counts when it is reserved, not when it is used, so a buffer
                    // for the whole image would fail at once even if nothing were written to it.
                    rlimit memory{};
                    memory.rlim_cur = limit;
                    memory.rlim_max = limit;
                    setrlimit(RLIMIT_AS, &memory);
                    Console console;
                    ByteFile picture;
                    PictureFormat format;
                    std::string problem;
                    // Each outcome has its own exit code: 3 when the file cannot be opened, 4 when
                    // the picture is accepted, and 0 only for a refusal. A wrong outcome therefore
                    // cannot pass as the expected one.
                    if (OpenForReading(picture, path).code != 0) {
                        std::_Exit(3);
                    }
                    if (ReadPictureFormat(console, picture, format, problem)) {
                        std::_Exit(4);
                    }
                    // The death test matches its pattern against the child's standard error, so
                    // the refusal has to be printed there before the exit.
                    std::fprintf(stderr, "%s\n", problem.c_str());
                    std::_Exit(0);
                }),
                testing::ExitedWithCode(0), "hostile.png\" is a damaged PNG picture");
    // Reached only in the parent, since each path through the child's code ends in _Exit.
    std::remove(path.c_str());
#endif
}

} // namespace
