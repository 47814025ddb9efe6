// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures written by real tools at test time, in the forms each writes:
// GIMP, ImageMagick, GraphicsMagick, netpbm, Pillow and optipng, PNG and BMP,
// run-length encoded ones among them. Each file is read through the surface
// and compared, pixel by pixel, with another decoder's reading of the very
// same file: what the other decoder tells apart, the surface must tell apart.

#include "picture/picture.hpp"

#include "base/track_geometry.hpp"

#include "surface/surface.hpp"
#include "tests/picture/picture_support.hpp"
#include "tests/support/bmp_builder.hpp"
#include "tests/support/png_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr std::int32_t kWidth = 37; // not a multiple of 8: the track is widened to 40
constexpr std::int32_t kHeight = 23;

// Debian's python3, which python3-pil serves.
constexpr char kPython[] = "/usr/bin/python3";

// Colours as 0xRRGGBBAA.
using Colours = std::vector<std::uint32_t>;

const Colours kBlackWhite = {0x000000FF, 0xFFFFFFFF};
const Colours kThree = {0x000000FF, 0xFFFFFFFF, 0xFF0000FF};
// Enough for an 8-bit palette, far enough apart that colour reduction keeps them all.
const Colours kEighteen = {0x000000FF, 0x000080FF, 0x008000FF, 0x008080FF, 0x800000FF, 0x800080FF,
                           0x808000FF, 0xC0C0C0FF, 0x808080FF, 0x0000FFFF, 0x00FF00FF, 0x00FFFFFF,
                           0xFF0000FF, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF, 0x404040FF, 0xA0A0A0FF};
// The same colour at two opacities, and another.
const Colours kAlpha = {0x204060FF, 0x20406080, 0xFFFFFFFF};
// Greys that differ in the low byte of 16 bits.
const Colours kGreys16 = {0x12340000, 0x12350000};

// What the tool is known to write: for a PNG its colour type, bit depth and
// interlace method; for a BMP its header size, bits per pixel and compression.
struct Written {
    PictureKind kind;
    int first;
    int second;
    int third;
};

// How the other decoder reads the file: as a table, a row a line, the pixels
// of a row apart by "|" (by blanks when a pixel is a single number).
enum class Decoder { NetpbmPng, NetpbmBmp, Pillow };

struct ToolCase {
    const char* name;
    const char* tool; // on PATH, or the case is skipped
    // The command: %ppm (the drawing as PPM), %rgba (as an RGBA PNG), %pgm16
    // (its high 16 bits as a 16-bit PGM) and %out, the file it writes.
    const char* command;
    Colours colours;
    Written written;
    Decoder decoder;
};

constexpr PictureKind Png = PictureKind::Png;
constexpr PictureKind Bmp = PictureKind::Bmp;

#define PILLOW "/usr/bin/python3 -c \"from PIL import Image; "

// GIMP without its windows, in a home of its own (%home): loads the drawing,
// runs the steps on the image and quits. A step that fails leaves GIMP
// waiting, so the run has a time limit. The BMP saver's last three arguments
// are: run-length encoded (1), colour space information (1), and the format
// of RGB pixels (0 5-6-5, 1 1-5-5-5 with an alpha bit, 2 5-5-5, 3 24 bits).
#define GIMP(steps)                                                                                \
    "mkdir -p %home && HOME=%home timeout 120 gimp-console -i -n -d -f --batch-interpreter "       \
    "plug-in-script-fu-eval -b '(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"%ppm\" "   \
    "\"%ppm\"))) (drawable (car (gimp-image-get-active-drawable image)))) " steps                  \
    " (gimp-quit 0))'"
#define GIMP_INDEXED(colours)                                                                      \
    "(gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE " #colours     \
    " FALSE FALSE \"\") (set! drawable (car (gimp-image-get-active-drawable image))) "
#define GIMP_PNG "(file-png-save-defaults RUN-NONINTERACTIVE image drawable \"%out\" \"%out\")"
#define GIMP_BMP(rle, format)                                                                      \
    "(file-bmp-save2 RUN-NONINTERACTIVE image drawable \"%out\" \"%out\" " #rle " 1 " #format ")"

// clang-format off
const ToolCase kToolCases[] = {
    // GIMP: PNG as RGB, or palette once the image is indexed; BMP at 24 bits,
    // at 16 in its three forms, and, indexed, with run-length encoding ticked:
    // RLE4 up to 16 colours, RLE8 above. Pillow cannot read GIMP's 16-bit
    // files, and reads the last pixel of an odd-length absolute RLE4 run as
    // index 0; netpbm reads both.
    {"GimpPng", "gimp-console", GIMP(GIMP_PNG), kThree, {Png, 2, 8, 0}, Decoder::Pillow},
    {"GimpPngIndexed", "gimp-console", GIMP(GIMP_INDEXED(3) GIMP_PNG), kThree, {Png, 3, 2, 0}, Decoder::NetpbmPng},
    {"GimpBmp", "gimp-console", GIMP(GIMP_BMP(0, 3)), kThree, {Bmp, 40, 24, 0}, Decoder::NetpbmBmp},
    {"GimpBmp565", "gimp-console", GIMP(GIMP_BMP(0, 0)), kThree, {Bmp, 56, 16, 3}, Decoder::NetpbmBmp},
    {"GimpBmp1555", "gimp-console", GIMP(GIMP_BMP(0, 1)), kThree, {Bmp, 56, 16, 3}, Decoder::NetpbmBmp},
    {"GimpBmp555", "gimp-console", GIMP(GIMP_BMP(0, 2)), kThree, {Bmp, 56, 16, 3}, Decoder::NetpbmBmp},
    {"GimpBmpOneBit", "gimp-console", GIMP(GIMP_INDEXED(2) GIMP_BMP(0, 0)), kBlackWhite, {Bmp, 40, 1, 0}, Decoder::NetpbmBmp},
    {"GimpBmpRle4", "gimp-console", GIMP(GIMP_INDEXED(3) GIMP_BMP(1, 0)), kThree, {Bmp, 40, 4, 2}, Decoder::NetpbmBmp},
    {"GimpBmpRle8", "gimp-console", GIMP(GIMP_INDEXED(18) GIMP_BMP(1, 0)), kEighteen, {Bmp, 40, 8, 1}, Decoder::Pillow},
    // ImageMagick: PNG in the smallest form that holds the colours, or as asked.
    {"MagickPngBlackWhite", "convert", "convert %ppm %out", kBlackWhite, {Png, 0, 1, 0}, Decoder::Pillow},
    {"MagickPngPalette", "convert", "convert %ppm %out", kThree, {Png, 3, 2, 0}, Decoder::Pillow},
    {"MagickPngPalette8", "convert", "convert %ppm %out", kEighteen, {Png, 3, 8, 0}, Decoder::Pillow},
    {"MagickPngInterlaced", "convert", "convert %ppm -interlace PNG %out", kThree, {Png, 3, 2, 1}, Decoder::Pillow},
    {"MagickPng24", "convert", "convert %ppm PNG24:%out", kThree, {Png, 2, 8, 0}, Decoder::Pillow},
    {"MagickPng48", "convert", "convert %ppm -depth 16 PNG48:%out", kThree, {Png, 2, 16, 0}, Decoder::NetpbmPng},
    {"MagickPng32", "convert", "convert %rgba PNG32:%out", kAlpha, {Png, 6, 8, 0}, Decoder::Pillow},
    {"MagickPng64", "convert", "convert %rgba -depth 16 PNG64:%out", kAlpha, {Png, 6, 16, 0}, Decoder::NetpbmPng},
    {"MagickPngGreyAlpha", "convert", "convert %rgba -colorspace Gray %out", kAlpha, {Png, 4, 8, 0}, Decoder::Pillow},
    {"MagickPngPaletteTransparency", "convert", "convert %rgba %out", kAlpha, {Png, 3, 2, 0}, Decoder::NetpbmPng},
    // ImageMagick: BMP. Palette pictures at 8 bits are run-length encoded unless
    // told not to, with runs one pixel too long at odd widths.
    {"MagickBmp3Rle8", "convert", "convert %ppm -type palette BMP3:%out", kEighteen, {Bmp, 40, 8, 1}, Decoder::Pillow},
    {"MagickBmp3Rle8FewColours", "convert", "convert %ppm -type palette -compress RLE BMP3:%out", kThree, {Bmp, 40, 8, 1}, Decoder::Pillow},
    {"MagickBmp4Rle8", "convert", "convert %ppm -type palette -compress RLE BMP:%out", kThree, {Bmp, 124, 8, 1}, Decoder::Pillow},
    {"MagickBmp3OneBit", "convert", "convert %ppm -type palette BMP3:%out", kBlackWhite, {Bmp, 40, 1, 0}, Decoder::NetpbmBmp},
    {"MagickBmp3FourBits", "convert", "convert %ppm -type palette BMP3:%out", kThree, {Bmp, 40, 4, 0}, Decoder::NetpbmBmp},
    {"MagickBmp3EightBits", "convert", "convert %ppm -type palette -compress none BMP3:%out", kEighteen, {Bmp, 40, 8, 0}, Decoder::NetpbmBmp},
    {"MagickBmp4Palette", "convert", "convert %ppm -type palette BMP:%out", kThree, {Bmp, 124, 4, 0}, Decoder::Pillow},
    {"MagickBmp4TrueColour", "convert", "convert %ppm %out", kBlackWhite, {Bmp, 124, 24, 0}, Decoder::Pillow},
    {"MagickBmp4WithAlpha", "convert", "convert %rgba -type truecolormatte BMP:%out", kThree, {Bmp, 124, 32, 3}, Decoder::Pillow},
    // GraphicsMagick.
    {"GraphicsMagickPng", "gm", "gm convert %ppm %out", kThree, {Png, 2, 8, 0}, Decoder::NetpbmPng},
    {"GraphicsMagickPngFewColours", "gm", "gm convert -colors 3 %ppm %out", kThree, {Png, 3, 2, 0}, Decoder::NetpbmPng},
    {"GraphicsMagickBmp", "gm", "gm convert %ppm %out", kThree, {Bmp, 40, 24, 0}, Decoder::Pillow},
    {"GraphicsMagickBmpPalette", "gm", "gm convert -colors 3 %ppm %out", kThree, {Bmp, 40, 4, 0}, Decoder::Pillow},
    // netpbm.
    {"NetpbmPng", "pnmtopng", "pnmtopng %ppm > %out", kThree, {Png, 3, 2, 0}, Decoder::Pillow},
    {"NetpbmPngInterlaced", "pnmtopng", "pnmtopng -interlace %ppm > %out", kThree, {Png, 3, 2, 1}, Decoder::Pillow},
    {"NetpbmPngGrey16", "pnmtopng", "pnmtopng %pgm16 > %out", kGreys16, {Png, 0, 16, 0}, Decoder::Pillow},
    {"NetpbmPngAlpha", "pamtopng", "pngtopam -alphapam %rgba | pamtopng > %out", kAlpha, {Png, 6, 8, 0}, Decoder::Pillow},
    {"NetpbmBmpFourBits", "ppmtobmp", "ppmtobmp -bpp 4 %ppm > %out", kBlackWhite, {Bmp, 40, 4, 0}, Decoder::Pillow},
    {"NetpbmBmpOneBit", "ppmtobmp", "ppmtobmp -bpp 1 %ppm > %out", kBlackWhite, {Bmp, 40, 1, 0}, Decoder::Pillow},
    {"NetpbmBmpOs2", "ppmtobmp", "ppmtobmp -os2 -bpp 4 %ppm > %out", kBlackWhite, {Bmp, 12, 4, 0}, Decoder::Pillow},
    {"NetpbmBmpTrueColour", "ppmtobmp", "ppmtobmp -bpp 24 %ppm > %out", kThree, {Bmp, 40, 24, 0}, Decoder::Pillow},
    // Pillow: a picture is saved in the form of its mode.
    {"PillowPngRgb", kPython, PILLOW "Image.open('%ppm').save('%out')\"", kThree, {Png, 2, 8, 0}, Decoder::NetpbmPng},
    {"PillowPngBilevel", kPython, PILLOW "Image.open('%ppm').convert('1').save('%out')\"", kBlackWhite, {Png, 0, 1, 0}, Decoder::NetpbmPng},
    {"PillowPngGrey", kPython, PILLOW "Image.open('%ppm').convert('L').save('%out')\"", kThree, {Png, 0, 8, 0}, Decoder::NetpbmPng},
    {"PillowPngGrey16", kPython, PILLOW "Image.open('%pgm16').save('%out')\"", kGreys16, {Png, 0, 16, 0}, Decoder::NetpbmPng},
    {"PillowPngPalette", kPython, PILLOW "Image.open('%ppm').convert('P', palette=Image.ADAPTIVE, colors=3).save('%out')\"", kThree, {Png, 3, 8, 0}, Decoder::NetpbmPng},
    {"PillowPngPaletteTransparency", kPython, PILLOW "Image.open('%ppm').convert('P', palette=Image.ADAPTIVE, colors=3).save('%out', transparency=0)\"", kThree, {Png, 3, 8, 0}, Decoder::NetpbmPng},
    {"PillowPngGreyAlpha", kPython, PILLOW "Image.open('%rgba').convert('LA').save('%out')\"", kAlpha, {Png, 4, 8, 0}, Decoder::NetpbmPng},
    {"PillowPngRgba", kPython, PILLOW "Image.open('%rgba').save('%out')\"", kAlpha, {Png, 6, 8, 0}, Decoder::NetpbmPng},
    // An animated PNG: its default image is the first frame; netpbm reads only that.
    {"PillowAnimatedPng", kPython, PILLOW "i = Image.open('%ppm'); i.save('%out', save_all=True, append_images=[i.rotate(180)])\"", kThree, {Png, 2, 8, 0}, Decoder::NetpbmPng},
    {"PillowBmpRgb", kPython, PILLOW "Image.open('%ppm').save('%out')\"", kThree, {Bmp, 40, 24, 0}, Decoder::NetpbmBmp},
    {"PillowBmpPalette", kPython, PILLOW "Image.open('%ppm').convert('P', palette=Image.ADAPTIVE, colors=3).save('%out')\"", kThree, {Bmp, 40, 8, 0}, Decoder::NetpbmBmp},
    // optipng changes the colour type and depth to the smallest that holds the
    // pixels, and interlaces when asked.
    {"OptipngReduced", "optipng", "convert %ppm PNG24:%out && optipng -quiet %out", kBlackWhite, {Png, 3, 1, 0}, Decoder::Pillow},
    {"OptipngInterlaced", "optipng", "convert %ppm PNG24:%out && optipng -quiet -i1 %out", kThree, {Png, 3, 2, 1}, Decoder::Pillow},
    {"OptipngFromPillowRgba", "optipng", PILLOW "Image.open('%rgba').save('%out')\" && optipng -quiet %out", kAlpha, {Png, 3, 2, 0}, Decoder::NetpbmPng},
};
// clang-format on

void PrintTo(const ToolCase& test, std::ostream* out) {
    *out << test.name;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

bool ToolAvailable(const std::string& tool) {
    if (tool == kPython) {
        return std::system((std::string(kPython) + " -c 'import PIL' 2>/dev/null").c_str()) == 0;
    }
    return OnPath(tool);
}

// The drawing's inputs, in the forms the tools take.
struct Inputs {
    std::string ppm;
    std::string rgba;
    std::string pgm16;
};

Inputs WriteInputs(const std::string& name, const Colours& colours) {
    const PixelFunction pick =
        Stripes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, kWidth);
    const auto colour = [&](std::int32_t x, std::int32_t y) {
        return colours[pick(x, y) % colours.size()];
    };
    Inputs inputs{TempPath(name + ".ppm"), TempPath(name + "_rgba.png"), TempPath(name + ".pgm")};
    std::vector<std::uint8_t> ppm;
    std::vector<std::uint8_t> pgm;
    const std::string ppmHead =
        "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    const std::string pgmHead =
        "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n65535\n";
    ppm.assign(ppmHead.begin(), ppmHead.end());
    pgm.assign(pgmHead.begin(), pgmHead.end());
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t c = colour(x, y);
            ppm.insert(ppm.end(),
                       {static_cast<std::uint8_t>(c >> 24), static_cast<std::uint8_t>(c >> 16),
                        static_cast<std::uint8_t>(c >> 8)});
            pgm.insert(pgm.end(),
                       {static_cast<std::uint8_t>(c >> 24), static_cast<std::uint8_t>(c >> 16)});
        }
    }
    WriteBytesToFile(inputs.ppm, ppm);
    WriteBytesToFile(inputs.pgm16, pgm);
    PngRecipe rgba;
    rgba.width = kWidth;
    rgba.height = kHeight;
    rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.pixel = colour;
    WriteBytesToFile(inputs.rgba, BuildPng(rgba));
    return inputs;
}

testing::AssertionResult RunCommand(const std::string& command, std::string& output) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return testing::AssertionFailure() << "cannot run " << command;
    }
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, n);
    }
    const int status = pclose(pipe);
    if (status != 0) {
        return testing::AssertionFailure() << "status " << status << " from " << command;
    }
    return testing::AssertionSuccess();
}

std::string DecoderCommand(Decoder decoder, const std::string& file) {
    switch (decoder) {
    case Decoder::NetpbmPng:
        return "pngtopam -alphapam '" + file + "' | pamtable";
    case Decoder::NetpbmBmp:
        return "bmptopnm '" + file + "' | pamtable";
    case Decoder::Pillow:
        return std::string(kPython) +
               " -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]); p = "
               "i.load(); "
               "print('\\n'.join('|'.join(str(p[x, y]) for x in range(i.size[0])) "
               "for y in range(i.size[1])))\" '" +
               file + "'";
    }
    return "";
}

// The decoder's table: each pixel as a number that stands for its text.
struct Reading {
    std::vector<std::vector<std::uint64_t>> rows;
    std::size_t distinct = 0;
};

Reading ParseTable(const std::string& table) {
    Reading reading;
    std::map<std::string, std::uint64_t> numbers;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::uint64_t> row;
        const char separator = line.find('|') != std::string::npos ? '|' : ' ';
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, separator)) {
            if (cell.find_first_not_of(' ') == std::string::npos) {
                continue;
            }
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            row.push_back(numbers.emplace(cell, numbers.size()).first->second);
        }
        reading.rows.push_back(row);
    }
    reading.distinct = numbers.size();
    return reading;
}

testing::AssertionResult IsWritten(const std::vector<std::uint8_t>& bytes, const Written& written) {
    const bool png = bytes.size() > 28 && bytes[0] == 0x89 && bytes[1] == 'P';
    const bool bmp = bytes.size() > 34 && bytes[0] == 'B' && bytes[1] == 'M';
    if (written.kind == Png && png &&
        std::vector<int>{bytes[25], bytes[24], bytes[28]} ==
            std::vector<int>{written.first, written.second, written.third}) {
        return testing::AssertionSuccess();
    }
    if (written.kind == Bmp && bmp) {
        const int header = bytes[14];
        const int bits = header == 12 ? bytes[24] : bytes[28];
        const int compression = header == 12 ? 0 : bytes[30];
        if (header == written.first && bits == written.second && compression == written.third) {
            return testing::AssertionSuccess();
        }
    }
    return testing::AssertionFailure() << "the tool wrote another kind of file than this case is "
                                          "about (PNG: type, depth, interlace at 25, 24, 28; "
                                          "BMP: header, bits, compression)";
}

class RealToolTest : public testing::TestWithParam<ToolCase> {};

TEST_P(RealToolTest, SurfaceTellsApartWhatAnotherDecoderReads) {
    const ToolCase& test = GetParam();
    const char* decoderTool = test.decoder == Decoder::Pillow      ? kPython
                              : test.decoder == Decoder::NetpbmPng ? "pngtopam"
                                                                   : "bmptopnm";
    // The project's test command installs every tool; a missing one is a
    // failure, so that no form of picture goes untested unnoticed.
    for (const char* tool : {test.tool, decoderTool, "convert"}) {
        ASSERT_TRUE(ToolAvailable(tool))
            << tool << " is not installed: scripts/setup.sh test installs it";
    }
    const Inputs inputs = WriteInputs(test.name, test.colours);
    const std::string out =
        TempPath(std::string(test.name) + (test.written.kind == Png ? ".png" : ".bmp"));
    std::string command = test.command;
    command = Replace(command, "%ppm", inputs.ppm);
    command = Replace(command, "%rgba", inputs.rgba);
    command = Replace(command, "%pgm16", inputs.pgm16);
    command = Replace(command, "%out", out);
    const std::string home = TempPath(std::string(test.name) + "_home");
    command = Replace(command, "%home", home);
    std::string ignored;
    ASSERT_TRUE(RunCommand(command, ignored));
    ASSERT_TRUE(IsWritten(ReadWholeFile(out), test.written));

    std::string table;
    ASSERT_TRUE(RunCommand(DecoderCommand(test.decoder, out), table));
    const Reading reading = ParseTable(table);
    ASSERT_EQ(reading.rows.size(), static_cast<std::size_t>(kHeight)) << table.substr(0, 400);
    for (const std::vector<std::uint64_t>& row : reading.rows) {
        ASSERT_EQ(row.size(), static_cast<std::size_t>(kWidth));
    }
    // The drawing's colours came through the tool apart.
    ASSERT_GE(reading.distinct, std::min<std::size_t>(test.colours.size(), 2));

    std::int32_t width = 0;
    std::int32_t height = 0;
    Surface surface;
    const CheckResult checked = CheckAndLoad(surface, out, width, height);
    ASSERT_TRUE(checked.accepted) << checked.problem;
    EXPECT_EQ(checked.format.coloursInUse, std::min<std::size_t>(reading.distinct, 3));
    const PixelFunction read = [&reading](std::int32_t x, std::int32_t y) {
        return reading.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    };
    EXPECT_TRUE(SurfaceIs(surface, ExpectedSurface(kWidth, kHeight, read)));
    for (const std::string& path : {inputs.ppm, inputs.rgba, inputs.pgm16, out}) {
        std::remove(path.c_str());
    }
    std::filesystem::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(Picture, RealToolTest, testing::ValuesIn(kToolCases),
                         [](const testing::TestParamInfo<ToolCase>& info) {
                             return std::string(info.param.name);
                         });

// Anti-aliased drawings, as paint programs' brushes make them: a thick ellipse
// stroke in a dark blue on a light ground, its edges in every shade between.
// Each is taken in two at a threshold and compared, pixel by pixel, with the
// sides another decoder's colours give by the same luminance rule.
constexpr std::int32_t kDrawnWidth = 61; // widened to 64
constexpr std::int32_t kDrawnHeight = 45;

#define MAGICK_DRAWING(ground)                                                                     \
    "convert -size 61x45 xc:" ground " -stroke '#203a80' -strokewidth 5 -fill none -draw "         \
    "'ellipse 30,22 22,15 0,360' "
// Pillow draws without anti-aliasing: the ellipse is drawn 4 times larger and
// shrunk by averaging, which gives the shaded edges.
#define PILLOW_DRAWING(mode, ground, ink)                                                          \
    PILLOW "from PIL import ImageDraw; i = Image.new('" mode "', (244, 180), " ground "); "        \
           "ImageDraw.Draw(i).ellipse((32, 28, 212, 152), outline=" ink ", width=20); "            \
           "i = i.resize((61, 45), Image.BOX); "
#define PILLOW_RGB PILLOW_DRAWING("RGB", "(244, 236, 216)", "(32, 58, 128)")
#define PILLOW_RGBA PILLOW_DRAWING("RGBA", "(0, 0, 0, 0)", "(32, 58, 128, 255)")

// How the other decoder gives the colours: ImageMagick at 16 bits a channel,
// or Pillow at 8.
enum class ColourDecoder { Magick, Pillow };

struct DrawnCase {
    const char* name;
    const char* command; // writes %out
    Written written;
    ColourDecoder decoder;
};

// clang-format off
const DrawnCase kDrawnCases[] = {
    {"MagickPngRgb", MAGICK_DRAWING("'#f4ecd8'") "PNG24:%out", {Png, 2, 8, 0}, ColourDecoder::Pillow},
    {"MagickPngInterlaced", MAGICK_DRAWING("'#f4ecd8'") "-interlace PNG PNG24:%out", {Png, 2, 8, 1}, ColourDecoder::Pillow},
    {"MagickPngGrey16", MAGICK_DRAWING("white") "-colorspace Gray %out", {Png, 0, 16, 0}, ColourDecoder::Magick},
    {"MagickPngPalette", MAGICK_DRAWING("'#f4ecd8'") "PNG8:%out", {Png, 3, 8, 0}, ColourDecoder::Pillow},
    {"MagickPngRgba", MAGICK_DRAWING("none") "PNG32:%out", {Png, 6, 8, 0}, ColourDecoder::Pillow},
    {"MagickPngRgba16", MAGICK_DRAWING("none") "-depth 16 PNG64:%out", {Png, 6, 16, 0}, ColourDecoder::Magick},
    {"MagickBmp24", MAGICK_DRAWING("'#f4ecd8'") "-type TrueColor BMP3:%out", {Bmp, 40, 24, 0}, ColourDecoder::Pillow},
    {"MagickBmpPalette", MAGICK_DRAWING("'#f4ecd8'") "-type Palette -compress none BMP3:%out", {Bmp, 40, 8, 0}, ColourDecoder::Pillow},
    {"MagickBmpRle8", MAGICK_DRAWING("'#f4ecd8'") "-type Palette BMP3:%out", {Bmp, 40, 8, 1}, ColourDecoder::Pillow},
    {"PillowPngRgb", PILLOW_RGB "i.save('%out')\"", {Png, 2, 8, 0}, ColourDecoder::Magick},
    {"PillowPngGrey", PILLOW_RGB "i.convert('L').save('%out')\"", {Png, 0, 8, 0}, ColourDecoder::Magick},
    {"PillowPngPalette", PILLOW_RGB "i.quantize(16).save('%out')\"", {Png, 3, 4, 0}, ColourDecoder::Magick},
    {"PillowPngPaletteTransparency", PILLOW_RGBA "i.quantize(16, method=Image.FASTOCTREE).save('%out')\"", {Png, 3, 8, 0}, ColourDecoder::Magick},
    {"PillowPngGreyAlpha", PILLOW_RGBA "i.convert('LA').save('%out')\"", {Png, 4, 8, 0}, ColourDecoder::Magick},
    {"PillowPngRgba", PILLOW_RGBA "i.save('%out')\"", {Png, 6, 8, 0}, ColourDecoder::Magick},
    {"PillowBmp24", PILLOW_RGB "i.save('%out')\"", {Bmp, 40, 24, 0}, ColourDecoder::Magick},
    {"PillowBmpPalette", PILLOW_RGB "i.quantize(16).save('%out')\"", {Bmp, 40, 8, 0}, ColourDecoder::Magick},
};
// clang-format on

void PrintTo(const DrawnCase& test, std::ostream* out) {
    *out << test.name;
}

// The other decoder's colours, 16 bits a channel, red, green, blue, alpha.
std::string ColourDecoderCommand(ColourDecoder decoder, const std::string& file) {
    if (decoder == ColourDecoder::Magick) {
        return "convert '" + file + "' -depth 16 -endian MSB rgba:-";
    }
    return std::string(kPython) +
           " -c \"import sys; from PIL import Image; "
           "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" '" +
           file + "'";
}

// 1 where the pixel's luminance (Rec. 601, the colour over white) is below
// percent % of full scale, else 0; a row of 4 channels a pixel from the top.
std::vector<std::uint64_t> SidesOf(const std::vector<std::uint32_t>& channels, int percent) {
    constexpr std::uint64_t kMost = 65535;
    std::vector<std::uint64_t> sides;
    for (std::size_t i = 0; i + 3 < channels.size(); i += 4) {
        const std::uint64_t a = channels[i + 3];
        const auto over = [&](std::uint64_t c) { return c * a + kMost * (kMost - a); };
        const std::uint64_t weighted =
            299 * over(channels[i]) + 587 * over(channels[i + 1]) + 114 * over(channels[i + 2]);
        sides.push_back(weighted * 100 < std::uint64_t(percent) * 1000 * kMost * kMost ? 1 : 0);
    }
    return sides;
}

std::vector<std::uint32_t> ChannelsOf(ColourDecoder decoder, const std::string& bytes) {
    std::vector<std::uint32_t> channels;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    if (decoder == ColourDecoder::Magick) {
        for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
            channels.push_back(std::uint32_t{byte(at)} << 8 | byte(at + 1));
        }
    } else {
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            channels.push_back(byte(at) * 257u);
        }
    }
    return channels;
}

class ThresholdTest : public testing::TestWithParam<std::tuple<DrawnCase, int>> {};

TEST_P(ThresholdTest, MarkedPixelsAreThoseAnotherDecoderPutOnTheBottomLeftSide) {
    const DrawnCase& test = std::get<0>(GetParam());
    const int percent = std::get<1>(GetParam());
    for (const char* tool : {kPython, "convert"}) {
        ASSERT_TRUE(ToolAvailable(tool))
            << tool << " is not installed: scripts/setup.sh test installs it";
    }
    const std::string out =
        TempPath(std::string("drawn_") + test.name + "_" + std::to_string(percent) +
                 (test.written.kind == Png ? ".png" : ".bmp"));
    std::string ignored;
    ASSERT_TRUE(RunCommand(Replace(test.command, "%out", out), ignored));
    ASSERT_TRUE(IsWritten(ReadWholeFile(out), test.written));

    std::string decoded;
    ASSERT_TRUE(RunCommand(ColourDecoderCommand(test.decoder, out), decoded));
    const std::vector<std::uint32_t> channels = ChannelsOf(test.decoder, decoded);
    ASSERT_EQ(channels.size(), static_cast<std::size_t>(kDrawnWidth) * kDrawnHeight * 4);
    const std::vector<std::uint64_t> sides = SidesOf(channels, percent);
    // The drawing is anti-aliased: more than two colours, and both sides met.
    std::int32_t width = 0;
    std::int32_t height = 0;
    Surface surface;
    const CheckResult plain = CheckAndLoad(surface, out, width, height);
    ASSERT_TRUE(plain.accepted) << plain.problem;
    ASSERT_EQ(plain.format.coloursInUse, 3);
    ASSERT_NE(std::count(sides.begin(), sides.end(), 1), 0);
    ASSERT_NE(std::count(sides.begin(), sides.end(), 0), 0);

    const CheckResult checked = CheckAndLoad(surface, out, width, height, percent);
    ASSERT_TRUE(checked.accepted) << checked.problem;
    EXPECT_LE(checked.format.coloursInUse, 2);
    EXPECT_EQ(width, TrackWidthOf(kDrawnWidth));
    const PixelFunction side = [&sides](std::int32_t x, std::int32_t y) {
        return sides[static_cast<std::size_t>(y) * kDrawnWidth + static_cast<std::size_t>(x)];
    };
    EXPECT_TRUE(SurfaceIs(surface, ExpectedSurface(kDrawnWidth, kDrawnHeight, side)));
    std::remove(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(Picture, ThresholdTest,
                         testing::Combine(testing::ValuesIn(kDrawnCases),
                                          testing::Values(25, 50, 75)),
                         [](const testing::TestParamInfo<std::tuple<DrawnCase, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace
