// SPDX-License-Identifier: GPL-2.0-or-later
// The benchmark's pictures, clicks, placement and answers.

#include "bench/bench_track.hpp"

#include "base/bmp_layout.hpp"
#include "base/track_geometry.hpp"
#include "base/track_layout.hpp"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <tuple>

namespace {

// Off-track pixels lie outside the outer rectangle and inside the inner one;
// the road lies between. The margin keeps the first run (top margin and the
// next row's left margin) far below the longest run a track file holds.
constexpr std::int32_t kMargin = 6;
// The floor under RoadWidth's derived width: a 160 x 100 picture gives 100 / 8 = 12, just on it.
constexpr std::int32_t kLeastRoadWidth = 12;

// Colours as the BMP stores them: blue, green, red.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// A width set in the picture wins, and 0 asks for an eighth of the shorter side: 640 x 480 gives
// 60. The 8000 x 8000 picture sets 100, where the eighth would be 1000.
std::int32_t RoadWidth(const BenchPicture& picture) {
    if (picture.roadWidth > 0) {
        return picture.roadWidth;
    }
    return std::max(kLeastRoadWidth, std::min(picture.width, picture.height) / 8);
}

// Both rectangles include their low edges and exclude their high ones, so the road is equally wide
// on all four sides. For 160 x 100 the outer one spans x from 6 to 153 and the inner one 18 to
// 141, which leaves 12 pixels of road at 6 to 17 and at 142 to 153.
bool OnRoad(std::int32_t x, std::int32_t y, const BenchPicture& picture) {
    const std::int32_t width = picture.width;
    const std::int32_t height = picture.height;
    const std::int32_t road = RoadWidth(picture);
    const bool insideOuter =
        x >= kMargin && y >= kMargin && x < width - kMargin && y < height - kMargin;
    const bool insideInner = x >= kMargin + road && y >= kMargin + road &&
                             x < width - kMargin - road && y < height - kMargin - road;
    return insideOuter && !insideInner;
}

// Gives 2 entries for 1 bit and 16 for 4 bits; 24-bit pixels hold their colours themselves, so
// they get no palette.
std::uint32_t PaletteEntries(std::uint16_t bitsPerPixel) {
    return bitsPerPixel <= 8 ? 1u << bitsPerPixel : 0u;
}

std::uint32_t RowStride(std::int32_t width, std::uint16_t bitsPerPixel) {
    return static_cast<std::uint32_t>(BmpRowStride(width, bitsPerPixel));
}

// Index 0 black and the last index white; the entries between are black too,
// so that every entry is black or white and readers may decode it as a
// bilevel picture.
void PutPalette(std::uint8_t* palette, std::uint32_t entries) {
    // With no entries the loop writes nothing, so palette may then point just past the end of the
    // headers.
    for (std::uint32_t i = 0; i < entries; ++i) {
        PutWordAt(palette + kBmpPaletteEntry * i, i + 1 == entries ? kWhite : kBlack,
                  kBmpPaletteEntry, ByteOrder::LittleEndian);
    }
}

void PutRow(std::vector<std::uint8_t>& out, const BenchPicture& picture, std::int32_t y) {
    // The zero fill matters: the 1-bit and 4-bit cases only set bits, and the padding behind the
    // last pixel is never written.
    std::vector<std::uint8_t> row(RowStride(picture.width, picture.bitsPerPixel), 0);
    // The last palette index, white: 1 for 1 bit, 15 for 4 bits. For 24 bits the unsigned
    // subtraction wraps round, but that case does not use the value.
    const std::uint32_t road = PaletteEntries(picture.bitsPerPixel) - 1;
    for (std::int32_t x = 0; x < picture.width; ++x) {
        const bool onRoad = OnRoad(x, y, picture);
        const auto at = static_cast<std::size_t>(x);
        switch (picture.bitsPerPixel) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
            row[at / 8] = static_cast<std::uint8_t>(row[at / 8] | (onRoad ? 0x80u >> (at % 8) : 0));
            break;
        case 4:
            // The even pixel takes the high half of the byte: on the road, x = 6 puts 0xF0 in byte
            // 3 and x = 7 adds 0x0F.
            row[at / 2] = static_cast<std::uint8_t>(row[at / 2] |
                                                    (onRoad ? road << (at % 2 == 0 ? 4 : 0) : 0));
            break;
        default: // 24
            // All three bytes are equal, so the order of blue, green and red makes no difference
            // here.
            std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(3 * at), 3,
                        onRoad ? std::uint8_t{0xFF} : std::uint8_t{0x00});
            break;
        }
    }
    out.insert(out.end(), row.begin(), row.end());
}

} // namespace

const std::vector<BenchPicture>& BenchPictures() {
    using enum BenchFileKind;
    // The names become file names in WriteBenchFiles, so two equal names would overwrite each
    // other's files. The last number is the road's width, 0 to have it derived.
    static const std::vector<BenchPicture> pictures = {
        {"ring-160x100-4bit", 160, 100, 4, Bmp, 0},
        {"ring-640x480-1bit", 640, 480, 1, Bmp, 0},
        {"ring-640x480-4bit", 640, 480, 4, Bmp, 0},
        {"ring-640x480-24bit", 640, 480, 24, Bmp, 0},
        {"ring-640x480-rgb", 640, 480, 24, Png, 0},
        {"ring-2048x2048-4bit", 2048, 2048, 4, Bmp, 0},
        {"ring-8000x8000-4bit", 8000, 8000, 4, Bmp, 100}};
    return pictures;
}

// Treats every kind but Png as BMP, the same choice WriteBenchFiles makes for the contents; the
// two must stay in step.
std::string BenchExtension(const BenchPicture& picture) {
    return picture.kind == BenchFileKind::Png ? "png" : "bmp";
}

namespace {

// The headers and the palette of the picture's BMP, which its rows follow.
std::vector<std::uint8_t> BmpHeaders(const BenchPicture& picture) {
    const std::uint32_t entries = PaletteEntries(picture.bitsPerPixel);
    // Takes its full size first, because the headers and the palette are written through plain
    // pointers that cannot make it grow.
    std::vector<std::uint8_t> out(kBmpPlainPaletteAt + kBmpPaletteEntry * entries);
    PutPlainBmpHeaders(out.data(), picture.width, picture.height, picture.bitsPerPixel, entries);
    PutPalette(out.data() + kBmpPlainPaletteAt, entries);
    return out;
}

// Where the largest picture's stripe of pixel (x, y) lies: its index in
// raster order, in stripes of the longest run a track holds.
constexpr std::int64_t StripeOf(std::int32_t x, std::int32_t y) {
    // Stripes run on across row ends: row 2 starts at pixel 65520, still in stripe 0, and turns to
    // stripe 1 at x = 15, which is pixel 65535.
    return (std::int64_t{y} * kMostPictureWidth + x) / std::int64_t{kLongestRun};
}

// The stored row y of the largest picture: index 1 on every odd stripe.
void PutStripesRow(std::vector<std::uint8_t>& row, std::int32_t y) {
    // The caller hands in the same buffer for each row and the loop below only sets bits, so the
    // row before must be wiped first.
    std::fill(row.begin(), row.end(), 0);
    for (std::int32_t x = 0; x < kMostPictureWidth; ++x) {
        if (StripeOf(x, y) % 2 == 1) {
            row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        }
    }
}

// Every point of the largest picture's placement lies on (4, 4), the square's
// centre at the stored position (0, 0): of the bottom-left pixel's colour, so
// the fourth segment drawn there changes no pixel and joins no runs.
static_assert(StripeOf(kPointerSquareCentre, kPointerSquareCentre) % 2 ==
              StripeOf(0, kMostPictureSide - 1) % 2);
// Pixel (4, 4) is number 4 * 32760 + 4 = 131044, in stripe 1, and the bottom-left pixel is in
// stripe 16379: both odd, so both of index 1.
constexpr char kLargestPlacement[] = "--segments 0,0,0,0/0,0,0,0/0,0,0,0/0,0,0,0 --start 0,0\n";

bool WriteFileBytes(const std::string& path, const void* data, std::size_t size,
                    std::string& reason) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        reason = path + ": " + std::strerror(errno);
        return false;
    }
    const std::size_t written = std::fwrite(data, 1, size, file);
    // The close comes first in the test so that it happens even after a short write. It also
    // flushes what is still buffered, so a full disk may show only here.
    if (std::fclose(file) != 0 || written != size) {
        reason = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> BuildBenchBmp(const BenchPicture& picture) {
    std::vector<std::uint8_t> out = BmpHeaders(picture);
    // Room for all rows at once, so that appending them does not copy the picture again and again.
    out.reserve(out.size() + RowStride(picture.width, picture.bitsPerPixel) *
                                 static_cast<std::size_t>(picture.height));
    // A BMP stores its bottom row first, while y counts from the top. The ring looks the same
    // upside down, so a wrong order would not show in the picture.
    for (std::int32_t y = picture.height - 1; y >= 0; --y) {
        PutRow(out, picture, y);
    }
    return out;
}

// Draws the ring as RGB bytes, top row first, and has libpng encode them in memory. An empty
// result means that libpng failed, and WriteBenchFiles reports it.
std::vector<std::uint8_t> BuildBenchPng(const BenchPicture& picture) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(picture.width) * 3 *
                                  static_cast<std::size_t>(picture.height));
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t value = OnRoad(x, y, picture) ? 0xFF : 0x00;
            // Rows follow each other without padding, which is what the row stride of 0 passed to
            // libpng below stands for. At a width of 640, pixel (1, 2) begins at (2 * 640 + 1) * 3
            // = 3843.
            const std::size_t at =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                 static_cast<std::size_t>(x)) *
                3;
            std::fill_n(rgb.begin() + static_cast<std::ptrdiff_t>(at), 3, value);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no memory given, this call only finds how many bytes the PNG needs; the second call
    // writes them.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        return {};
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) {
        return {};
    }
    // The second call sets size to the bytes it wrote, so the vector is cut to that length.
    out.resize(size);
    return out;
}

// Gives the points as a user would click them, in picture pixels. The order is fixed:
// BuildPlacementOptions reads entries 0 to 7 as the segments' pairs of ends and entry 8 as the
// start.
BenchClicks ClicksOnRing(const BenchPicture& picture) {
    const std::int32_t width = picture.width;
    const std::int32_t height = picture.height;
    const std::int32_t road = RoadWidth(picture);
    const std::int32_t midX = width / 2;
    const std::int32_t midY = height / 2;
    // On the left side's road, no lower than a track keeps a start.
    const std::int32_t startY =
        std::min(midY + road / 2, static_cast<std::int32_t>(kMostStartPosition));
    // Each segment runs from the road's first pixel to its last: for 160 x 100, segment 1 goes
    // from (80, 6) to (80, 17) and the start is (12, 56). For 8000 x 8000 the limit moves the
    // start from y = 4050 to 1023, still on the left side's road at x = 56.
    return BenchClicks{{
        {midX, kMargin},                 // segment 1 across the top side
        {midX, kMargin + road - 1},      //
        {width - kMargin - road, midY},  // segment 2 across the right side
        {width - kMargin - 1, midY},     //
        {midX, height - kMargin - road}, // segment 3 across the bottom side
        {midX, height - kMargin - 1},    //
        {kMargin, midY},                 // segment 4, the finish line, on the left
        {kMargin + road - 1, midY},      //
        {kMargin + road / 2, startY}     // start, just behind the finish line
    }};
}

// Turns a clicked centre into the square's top-left corner and keeps the whole square inside the
// picture: (80, 6) becomes (76, 2), and (2, 1) becomes (0, 0). Both sides must be at least 8, as
// std::clamp needs an upper bound that is not below the lower one.
StartPoint StoredAt(const BenchClick& click, std::int32_t width, std::int32_t height) {
    return StartPoint{static_cast<std::int16_t>(std::clamp(click.x - kPointerSquareCentre, 0,
                                                           width - kPointerSquareSize)),
                      static_cast<std::int16_t>(std::clamp(click.y - kPointerSquareCentre, 0,
                                                           height - kPointerSquareSize))};
}

// For the 160 x 100 ring this gives "--segments 76,2,76,13/138,46,149,46/76,78,76,89/2,46,13,46
// --start 8,52", without a line end.
std::string BuildPlacementOptions(const BenchPicture& picture) {
    const BenchClicks clicks = ClicksOnRing(picture);
    std::ostringstream options;
    options << "--segments ";
    for (std::size_t i = 0; i < 4; ++i) {
        const StartPoint first = StoredAt(clicks[2 * i], picture.width, picture.height);
        const StartPoint second = StoredAt(clicks[2 * i + 1], picture.width, picture.height);
        options << (i == 0 ? "" : "/") << first.x << ',' << first.y << ',' << second.x << ','
                << second.y;
    }
    const StartPoint start = StoredAt(clicks[8], picture.width, picture.height);
    options << " --start " << start.x << ',' << start.y;
    return options.str();
}

// Writes the clicked points themselves, not the stored positions: the 160 x 100 ring begins with
// "80 6" here and with 76,2 in its placement.
std::string FormatClicks(const BenchClicks& clicks) {
    std::string text;
    for (const BenchClick& click : clicks) {
        text += std::to_string(click.x) + " " + std::to_string(click.y) + "\n";
    }
    return text;
}

// Kept apart from BenchPictures, whose pictures WriteBenchFiles builds whole in memory.
const BenchPicture& LargestBenchPicture() {
    static const BenchPicture picture{
        "stripes-32760x32767-1bit", kMostPictureWidth, kMostPictureSide, 1, BenchFileKind::Bmp, 0};
    return picture;
}

bool WriteLargestBenchFiles(const std::string& directory, std::string& reason) {
    const BenchPicture& picture = LargestBenchPicture();
    const std::string base = directory + "/" + picture.name;
    const std::string path = base + ".bmp";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        reason = path + ": " + std::strerror(errno);
        return false;
    }
    // Row by row: the whole file is 134 MB.
    const std::vector<std::uint8_t> headers = BmpHeaders(picture);
    bool written = std::fwrite(headers.data(), 1, headers.size(), file) == headers.size();
    // A row's 32760 bits fill 4095 bytes, which BMP's padding to a multiple of four makes 4096.
    std::vector<std::uint8_t> row(RowStride(picture.width, picture.bitsPerPixel));
    // Bottom row first, as a BMP stores them; a failed write ends the loop early, and the file is
    // still closed below.
    for (std::int32_t y = picture.height - 1; y >= 0 && written; --y) {
        PutStripesRow(row, y);
        written = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    if (std::fclose(file) != 0 || !written) {
        reason = path + ": " + std::strerror(errno);
        return false;
    }
    // The size leaves out the zero byte that ends the string literal.
    return WriteFileBytes(base + ".placement", kLargestPlacement, sizeof kLargestPlacement - 1,
                          reason);
}

// Writes the picture, its clicks and its placement for each entry. The first failure ends the work
// with a reason, and files already written stay behind.
bool WriteBenchFiles(const std::string& directory, std::string& reason) {
    for (const BenchPicture& picture : BenchPictures()) {
        const std::vector<std::uint8_t> file =
            picture.kind == BenchFileKind::Png ? BuildBenchPng(picture) : BuildBenchBmp(picture);
        // Only a PNG can come back empty, since a BMP has at least its headers.
        if (file.empty()) {
            reason = picture.name + ": the picture could not be made";
            return false;
        }
        const std::string clicks = FormatClicks(ClicksOnRing(picture));
        const std::string placement = BuildPlacementOptions(picture) + "\n";
        const std::string base = directory + "/" + picture.name;
        // The casts to const void* give the three tuples one type, which a braced list in a loop
        // needs. They point into file, clicks and placement, which must outlive this loop.
        for (const auto& [path, data, size] :
             {std::tuple{base + "." + BenchExtension(picture),
                         static_cast<const void*>(file.data()), file.size()},
              std::tuple{base + ".clicks", static_cast<const void*>(clicks.data()), clicks.size()},
              std::tuple{base + ".placement", static_cast<const void*>(placement.data()),
                         placement.size()}}) {
            if (!WriteFileBytes(path, data, size, reason)) {
                return false;
            }
        }
    }
    return true;
}
