// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the fuzz targets' seed inputs into a directory, one folder a target:
//
//   make_seeds DIR
//     DIR/picture/       pictures of every kind the loader accepts: BMP at every
//                        depth, run-length encoded ones, PNG of every colour
//                        type and depth; and headers that claim huge pictures
//     DIR/number_word/   number words, accepted and refused
//     DIR/line_editor/   key sequences with editing and escape keys
//     DIR/inspect/       a two-byte width (0: none), then a sound track file
//     DIR/build_options/ vt_build's arguments apart by zero bytes
//
// The track files are made by the program's own conversion sequence over the
// headless surface.

#include "base/track_geometry.hpp"
#include "conversion/run.hpp"
#include "conversion/sequence.hpp"
#include "surface/surface.hpp"
#include "tests/support/bmp_builder.hpp"
#include "tests/support/png_builder.hpp"
#include "trackfile/trackfile.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Shape =
    std::function<bool(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)>;

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "make_seeds: %s\n", what.c_str());
    std::exit(1);
}

void MakeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        Die("cannot make " + path + ": " + std::strerror(errno));
    }
}

void WriteSeed(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    try {
        WriteBytesToFile(path, bytes);
    } catch (const std::exception& error) {
        Die(error.what());
    }
}

void WriteTextSeed(const std::string& path, const std::string& text) {
    WriteSeed(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A track drawing: a ring two pixels wide around the picture and a bar
// across its middle, marked; the rest cleared. The bottom-left pixel is marked.
bool RingTrack(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    const bool ring = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
    const bool bar = y == height / 2 && x > width / 4 && x < 3 * width / 4;
    return ring || bar;
}

// ---- Pictures ----

struct PictureSeed {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t bitsPerPixel;
    std::uint32_t infoHeaderSize;
    bool topDown;
    std::uint32_t compression;
    std::int32_t paletteEntries; // -1: the full palette
    std::int64_t pixelOffset;    // -1: right behind the palette
    int colours;                 // 1, 2 or 3 colours in use
};

const PictureSeed kPictureSeeds[] = {
    {"4bit_info40.bmp", 16, 16, 4, 40, false, 0, -1, -1, 2},
    {"4bit_odd_width.bmp", 13, 9, 4, 40, false, 0, -1, -1, 2},
    {"1bit_info40.bmp", 17, 8, 1, 40, false, 0, -1, -1, 2},
    {"8bit_info40.bmp", 11, 10, 8, 40, false, 0, -1, -1, 2},
    {"24bit_info40.bmp", 10, 8, 24, 40, false, 0, -1, -1, 2},
    {"32bit_info40.bmp", 8, 8, 32, 40, false, 0, -1, -1, 2},
    {"4bit_core12.bmp", 9, 8, 4, 12, false, 0, -1, -1, 2},
    {"1bit_core12.bmp", 12, 8, 1, 12, false, 0, -1, -1, 2},
    {"24bit_core12.bmp", 8, 9, 24, 12, false, 0, -1, -1, 2},
    {"32bit_info52.bmp", 8, 8, 32, 52, false, 3, -1, -1, 2},
    {"32bit_info56.bmp", 8, 8, 32, 56, false, 6, -1, -1, 2},
    {"4bit_info108.bmp", 16, 8, 4, 108, false, 0, -1, -1, 2},
    {"24bit_info124.bmp", 9, 8, 24, 124, false, 0, -1, -1, 2},
    {"4bit_top_down.bmp", 16, 9, 4, 40, true, 0, -1, -1, 2},
    {"32bit_top_down_info124.bmp", 8, 8, 32, 124, true, 0, -1, -1, 2},
    {"32bit_bitfields.bmp", 8, 8, 32, 40, false, 3, -1, -1, 2},
    {"32bit_alpha_bitfields.bmp", 8, 8, 32, 40, false, 6, -1, -1, 2},
    {"4bit_two_entries.bmp", 24, 8, 4, 40, false, 0, 2, -1, 2},
    {"4bit_three_entries.bmp", 8, 8, 4, 40, false, 0, 3, -1, 3},
    {"8bit_gap_before_pixels.bmp", 8, 8, 8, 40, false, 0, 16, 1100, 2},
    {"4bit_one_colour.bmp", 8, 8, 4, 40, false, 0, -1, -1, 1},
    {"8bit_three_colours.bmp", 12, 8, 8, 40, true, 0, -1, -1, 3},
};

// The stored value of a marked, a cleared and a third pixel at this depth.
std::uint32_t PixelOf(std::uint16_t bitsPerPixel, int kind) {
    if (bitsPerPixel >= 24) {
        const std::uint32_t colours[] = {0x000000, 0xFFFFFF, 0x00FF00};
        return colours[kind];
    }
    const std::uint32_t indices[] = {0, 1, 2};
    return indices[kind];
}

// Headers that claim the largest picture over a few bytes of pixels: the
// check must refuse them before it allocates anything of that size.
void WriteHostileHeaderSeeds(const std::string& directory) {
    constexpr std::size_t kFileLength = 200;
    const std::uint16_t depths[] = {1, 24};
    for (const std::uint16_t bits : depths) {
        BmpRecipe recipe;
        recipe.width = 8;
        recipe.height = 8;
        recipe.bitsPerPixel = bits;
        std::vector<std::uint8_t> bytes = BuildBmp(recipe);
        SetLittleEndian(bytes, kBmpWidthAt, 32767, 4);
        SetLittleEndian(bytes, kBmpHeightAt, 32767, 4);
        bytes.resize(kFileLength, 0);
        WriteSeed(directory + "/claims_32767x32767_" + std::to_string(bits) + "bit.bmp", bytes);
    }
}

// 16-bit pixels: 5-5-5 without bit fields, 5-6-5 with them.
void WriteSixteenBitSeeds(const std::string& directory) {
    struct Sixteen {
        const char* name;
        std::uint32_t compression;
        std::array<std::uint32_t, 4> masks;
        std::uint32_t marked;
        std::uint32_t cleared;
    };
    const Sixteen seeds[] = {
        {"16bit_555.bmp", 0, {0x7C00, 0x03E0, 0x001F, 0}, 0x0000, 0x7FFF},
        {"16bit_565_bitfields.bmp", 3, {0xF800, 0x07E0, 0x001F, 0}, 0x0000, 0xFFFF},
    };
    for (const Sixteen& seed : seeds) {
        BmpRecipe recipe;
        recipe.width = 13;
        recipe.height = 9;
        recipe.bitsPerPixel = 16;
        recipe.compression = seed.compression;
        recipe.masks = seed.masks;
        recipe.pixel = [seed](std::int32_t x, std::int32_t y) {
            return RingTrack(x, y, 13, 9) ? seed.marked : seed.cleared;
        };
        WriteSeed(directory + "/" + seed.name, BuildBmp(recipe));
    }
}

// Run-length encoded pictures that use every code: runs, an absolute run, a
// delta, ends of line, a run past the row's end, and the end of bitmap; and
// one whose data stops without the end mark.
void WriteRunLengthSeeds(const std::string& directory) {
    struct RunLength {
        const char* name;
        std::int32_t width;
        std::uint16_t bits;
        std::vector<std::uint8_t> data;
    };
    const RunLength seeds[] = {
        {"rle8_every_code.bmp",
         12,
         8,
         {0x0C, 0x01, 0x00, 0x00,                   // a row of index 1
          0x02, 0x01, 0x00, 0x03, 0x02, 0x03, 0x02, // 2 of 1, absolute run of 3,
          0x00, 0x00, 0x02, 0x02, 0x01, 0x05, 0x01, // padding, delta 2 right and 1 row on,
          0x00, 0x00, 0x0E, 0x02, 0x00, 0x00,       // run past the row's end
          0x00, 0x01}},                             // end of bitmap
        {"rle8_no_end_mark.bmp", 8, 8, {0x08, 0x01, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00,
                                        0x08, 0x01, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00,
                                        0x08, 0x01, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00,
                                        0x08, 0x01, 0x00, 0x00, 0x08, 0x02}},
        {"rle4_every_code.bmp", 13, 4, {0x0E, 0x12, 0x00, 0x00, // a run past the row's end
                                        0x00, 0x05, 0x12, 0x12,
                                        0x10, 0x00, // absolute run of 5, padded
                                        0x00, 0x02, 0x03, 0x02,
                                        0x04, 0x22, // delta, then a run of 2
                                        0x00, 0x00, 0x00, 0x01}},
    };
    for (const RunLength& seed : seeds) {
        BmpRecipe recipe;
        recipe.width = seed.width;
        recipe.height = 8;
        recipe.bitsPerPixel = seed.bits;
        recipe.compression = seed.bits == 8 ? 1 : 2;
        recipe.useStoredPixels = true;
        recipe.storedPixels = seed.data;
        WriteSeed(directory + "/" + seed.name, BuildBmp(recipe));
    }
}

// A PNG of every colour type and depth, plain and interlaced, with a palette's
// transparency and ancillary chunks among them; and a header that claims the
// largest picture over a few bytes of data.
void WritePngSeeds(const std::string& directory) {
    const std::pair<int, std::vector<int>> kinds[] = {
        {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}}, {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
        {PNG_COLOR_TYPE_RGB, {8, 16}},           {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
        {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
    };
    for (const auto& [colourType, depths] : kinds) {
        for (const int depth : depths) {
            for (const bool interlaced : {false, true}) {
                PngRecipe recipe;
                recipe.width = interlaced ? 13 : 16;
                recipe.height = 9;
                recipe.colourType = colourType;
                recipe.bitDepth = depth;
                recipe.interlaced = interlaced;
                recipe.gamma = interlaced;
                if (colourType == PNG_COLOR_TYPE_PALETTE && !interlaced) {
                    recipe.paletteAlpha = {0, 255};
                }
                const std::int32_t width = recipe.width;
                recipe.pixel = [width](std::int32_t x, std::int32_t y) -> std::uint64_t {
                    return RingTrack(x, y, width, 9) ? 0 : 1;
                };
                WriteSeed(directory + "/png_type" + std::to_string(colourType) + "_" +
                              std::to_string(depth) + "bit" + (interlaced ? "_adam7" : "") + ".png",
                          BuildPng(recipe));
            }
        }
    }
    PngRecipe recipe;
    recipe.width = 8;
    recipe.height = 8;
    std::vector<std::uint8_t> bytes = BuildPng(recipe);
    SetBigEndian32(bytes, 16, 32760);
    SetBigEndian32(bytes, 20, 32767);
    MendPngCrc(bytes, FindPngChunk(bytes, "IHDR"));
    WriteSeed(directory + "/png_claims_32760x32767.png", bytes);
}

void WritePictureSeeds(const std::string& directory) {
    for (const PictureSeed& seed : kPictureSeeds) {
        BmpRecipe recipe;
        recipe.width = seed.width;
        recipe.height = seed.height;
        recipe.bitsPerPixel = seed.bitsPerPixel;
        recipe.infoHeaderSize = seed.infoHeaderSize;
        recipe.topDown = seed.topDown;
        recipe.compression = seed.compression;
        recipe.paletteEntries = seed.paletteEntries;
        recipe.pixelOffset = seed.pixelOffset;
        const std::int32_t width = seed.width;
        const std::int32_t height = seed.height;
        const std::uint16_t bits = seed.bitsPerPixel;
        const int colours = seed.colours;
        recipe.pixel = [=](std::int32_t x, std::int32_t y) {
            if (colours == 1 || RingTrack(x, y, width, height)) {
                return PixelOf(bits, 0);
            }
            return PixelOf(bits, colours == 3 && x == y ? 2 : 1);
        };
        try {
            WriteSeed(directory + "/" + seed.name, BuildBmp(recipe));
        } catch (const std::exception& error) {
            Die(std::string(seed.name) + ": " + error.what());
        }
    }
    WriteHostileHeaderSeeds(directory);
    WriteSixteenBitSeeds(directory);
    WriteRunLengthSeeds(directory);
    WritePngSeeds(directory);
}

// ---- Number words and keys ----

const char* const kNumberWords[] = {
    "3",
    "-90",
    "+5",
    "$5A",
    "-$10",
    "$7fff",
    "40000",
    "2147483647",
    "-2147483648",
    "2147483648",
    "$FFFFFFFF",
    "$100000000",
    "000000000000000000000000000000005",
    "abc",
    "12abc",
    "1.5",
    "-",
    "$",
    "0x10",
};

const char* const kKeySequences[] = {
    "oval\r",
    "A first oval\r\n",
    "ab\x7F"
    "c\r",
    "abc\x08\x08xy\r",
    "abc\x15"
    "d\n",
    "a\x1B[Db\x1B[1;5C\x1BOPc\x1B"
    "x\r",
    "caf\xC3\xA9\x7F\x7F\r",
    "\xE2\x82\xAC\xF0\x9F\x8F\x81\x15ok\r",
    "\t\x01\x1A\x02name\r\n\r\n",
    "half\x03",
};

void WriteKeySeeds(const std::string& numberDirectory, const std::string& keyDirectory) {
    int n = 0;
    for (const char* word : kNumberWords) {
        WriteTextSeed(numberDirectory + "/word_" + std::to_string(n++), word);
    }
    n = 0;
    for (const char* keys : kKeySequences) {
        WriteTextSeed(keyDirectory + "/keys_" + std::to_string(n++), keys);
    }
    // A line beyond the 126 characters an answer holds, erased in part.
    WriteTextSeed(keyDirectory + "/long_line", std::string(130, 'x') + "\x7F\x7F" + "yz\xC3\xA9\r");
}

// ---- Track files ----

struct TrackSeed {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t widthOption; // the two bytes in front of the file
    SegmentTable segments;
    StartPoint start;
    TrackAnswers answers;
};

const TrackSeed kTrackSeeds[] = {
    {"ring",
     32,
     16,
     0,
     {{{2, 2, 29, 2}, {29, 2, 29, 13}, {29, 13, 2, 13}, {2, 13, 2, 2}}},
     {4, 4},
     {3, 90, "A ring"}},
    {"small",
     8,
     8,
     0,
     {{{0, 0, 7, 0}, {7, 0, 7, 7}, {7, 7, 0, 7}, {1, 1, 6, 6}}},
     {0, 0},
     {1, -90, ""}},
    {"wide",
     20,
     12,
     20,
     {{{2, 2, 17, 2}, {17, 2, 17, 9}, {17, 9, 2, 9}, {2, 9, 2, 2}}},
     {3, 3},
     {0x5A, -0x10, "width of 20, not a multiple of 8"}},
    {"longrun",
     320,
     16,
     0,
     {{{2, 2, 300, 2}, {300, 2, 300, 13}, {300, 13, 2, 13}, {5, 5, 5, 5}}},
     {10, 8},
     {-25536, -1, std::string(126, 'c')}},
};

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Die("cannot read " + path);
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs the stages from the surface on, as a conversion does, in the current directory.
std::vector<std::uint8_t> MakeTrackFile(const TrackSeed& seed) {
    Run run;
    InitGraphWithoutWindow(run.surface, seed.width, seed.height);
    for (std::int32_t y = 0; y < seed.height; ++y) {
        for (std::int32_t x = 0; x < seed.width; ++x) {
            PutPixel(run.surface, x, y,
                     RingTrack(x, y, seed.width, seed.height) ? MarkColour : ClearColour);
        }
    }
    std::string problem;
    if (!TrackFitsFormat(run.surface, seed.width, seed.height, problem)) {
        Die(std::string(seed.name) + ": " + problem);
    }
    Conversion& conversion = run.conversion;
    conversion.trackName = seed.name;
    conversion.width = seed.width;
    conversion.height = seed.height;
    conversion.next = ConversionStep::WriteStream; // the picture is on the surface already
    conversion.placed = true;
    conversion.segments = seed.segments;
    conversion.start = seed.start;
    conversion.answered = true;
    conversion.answers = seed.answers;
    ContinueConversion(run);

    const std::string fileName = std::string(seed.name) + ".89s";
    std::vector<std::uint8_t> bytes = ReadWholeFile(fileName);
    unlink(fileName.c_str());
    return bytes;
}

void WriteTrackSeeds(const std::string& directory) {
    if (chdir(directory.c_str()) != 0) {
        Die("cannot enter " + directory);
    }
    for (const TrackSeed& seed : kTrackSeeds) {
        std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(seed.widthOption >> 8),
                                           static_cast<std::uint8_t>(seed.widthOption & 0xFF)};
        const std::vector<std::uint8_t> file = MakeTrackFile(seed);
        bytes.insert(bytes.end(), file.begin(), file.end());
        WriteSeed(std::string(seed.name) + ".seed", bytes);
    }
}

// Command lines that are taken, and some that are refused, each argument
// ended by a zero byte but the last.
void WriteOptionSeeds(const std::string& directory) {
    const std::vector<std::vector<std::string>> lines = {
        {"oval.bmp", "--segments", "6,6,6,76/146,6,146,76/10,10,136,10/10,80,136,80", "--start",
         "16,46"},
        {"oval.bmp", "--like", "old.89s", "--name=abc", "--laps", "$10", "--angle", "-90",
         "--comment", "h\xC3\xA9", "-o", "out.89s", "--quiet"},
        {"--like=old.89s", "--start=-65536,$10000", "--", "-dash.bmp"},
        {"pic.bmp", "--bogus\x1B[2J", "--name", "a\nb\x1B[31m", "--laps", "1\x1B]0;x\x07"},
        {"--help"},
        {"--version"},
        {"a.bmp", "b.bmp"},
        {"--name"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text;
        for (std::size_t j = 0; j < lines[i].size(); ++j) {
            text += (j == 0 ? "" : std::string(1, '\0')) + lines[i][j];
        }
        WriteTextSeed(directory + "/line" + std::to_string(i) + ".seed", text);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    MakeDirectory(root);
    for (const char* target :
         {"picture", "number_word", "line_editor", "inspect", "build_options"}) {
        MakeDirectory(root + "/" + target);
    }
    WritePictureSeeds(root + "/picture");
    WriteKeySeeds(root + "/number_word", root + "/line_editor");
    WriteOptionSeeds(root + "/build_options");
    WriteTrackSeeds(root + "/inspect"); // last: it changes the current directory
    return 0;
}
