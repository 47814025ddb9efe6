// SPDX-License-Identifier: GPL-2.0-or-later
// The benchmark's pictures, clicks and answers.

#include "bench/bench_track.hpp"

#include "surface/window_script.hpp"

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
constexpr std::int32_t kLeastRoadWidth = 12;

// Colours as the BMP stores them: blue, green, red.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

constexpr std::uint32_t kFileHeaderLength = 14;
constexpr std::uint32_t kInfoHeaderLength = 40;

std::int32_t RoadWidth(std::int32_t width, std::int32_t height) {
    return std::max(kLeastRoadWidth, std::min(width, height) / 8);
}

bool OnRoad(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    const std::int32_t road = RoadWidth(width, height);
    const bool insideOuter =
        x >= kMargin && y >= kMargin && x < width - kMargin && y < height - kMargin;
    const bool insideInner = x >= kMargin + road && y >= kMargin + road &&
                             x < width - kMargin - road && y < height - kMargin - road;
    return insideOuter && !insideInner;
}

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int length) {
    for (int i = 0; i < length; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::uint32_t PaletteEntries(std::uint16_t bitsPerPixel) {
    return bitsPerPixel <= 8 ? 1u << bitsPerPixel : 0u;
}

std::uint32_t RowStride(std::int32_t width, std::uint16_t bitsPerPixel) {
    return (static_cast<std::uint32_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

// Index 0 black and the last index white; the entries between are black too,
// so that every entry is black or white and readers may decode it as a
// bilevel picture.
void PutPalette(std::vector<std::uint8_t>& out, std::uint32_t entries) {
    for (std::uint32_t i = 0; i < entries; ++i) {
        PutLittleEndian(out, i + 1 == entries ? kWhite : kBlack, 3);
        PutLittleEndian(out, 0, 1);
    }
}

void PutRow(std::vector<std::uint8_t>& out, const BenchPicture& picture, std::int32_t y) {
    std::vector<std::uint8_t> row(RowStride(picture.width, picture.bitsPerPixel), 0);
    const std::uint32_t road = PaletteEntries(picture.bitsPerPixel) - 1;
    for (std::int32_t x = 0; x < picture.width; ++x) {
        const bool onRoad = OnRoad(x, y, picture.width, picture.height);
        const auto at = static_cast<std::size_t>(x);
        switch (picture.bitsPerPixel) {
        case 1:
            row[at / 8] = static_cast<std::uint8_t>(row[at / 8] | (onRoad ? 0x80u >> (at % 8) : 0));
            break;
        case 4:
            row[at / 2] = static_cast<std::uint8_t>(row[at / 2] |
                                                    (onRoad ? road << (at % 2 == 0 ? 4 : 0) : 0));
            break;
        default: // 24
            std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(3 * at), 3,
                        onRoad ? std::uint8_t{0xFF} : std::uint8_t{0x00});
            break;
        }
    }
    out.insert(out.end(), row.begin(), row.end());
}

} // namespace

const std::vector<BenchPicture>& BenchPictures() {
    static const std::vector<BenchPicture> pictures = {{"ring-160x100-4bit", 160, 100, 4},
                                                       {"ring-640x480-1bit", 640, 480, 1},
                                                       {"ring-640x480-4bit", 640, 480, 4},
                                                       {"ring-640x480-24bit", 640, 480, 24},
                                                       {"ring-2048x2048-4bit", 2048, 2048, 4}};
    return pictures;
}

std::vector<std::uint8_t> BuildBenchBmp(const BenchPicture& picture) {
    const std::uint32_t entries = PaletteEntries(picture.bitsPerPixel);
    const std::uint32_t pixelOffset = kFileHeaderLength + kInfoHeaderLength + 4 * entries;
    const std::uint32_t imageSize =
        RowStride(picture.width, picture.bitsPerPixel) * static_cast<std::uint32_t>(picture.height);
    std::vector<std::uint8_t> out;
    out.reserve(pixelOffset + imageSize);
    // File header.
    PutLittleEndian(out, 0x4D42, 2);                  // 0  signature "BM"
    PutLittleEndian(out, pixelOffset + imageSize, 4); // 2  file size
    PutLittleEndian(out, 0, 4);                       // 6  reserved
    PutLittleEndian(out, pixelOffset, 4);             // 10 offset of the pixel data
    // Information header.
    PutLittleEndian(out, kInfoHeaderLength, 4);                          // 14 header size
    PutLittleEndian(out, static_cast<std::uint32_t>(picture.width), 4);  // 18 width
    PutLittleEndian(out, static_cast<std::uint32_t>(picture.height), 4); // 22 height, bottom-up
    PutLittleEndian(out, 1, 2);                                          // 26 planes
    PutLittleEndian(out, picture.bitsPerPixel, 2);                       // 28 bits per pixel
    PutLittleEndian(out, 0, 4);                                          // 30 no compression
    PutLittleEndian(out, imageSize, 4);                                  // 34 image size
    PutLittleEndian(out, 2835, 4);                                       // 38 72 dpi across
    PutLittleEndian(out, 2835, 4);                                       // 42 72 dpi down
    PutLittleEndian(out, entries, 4);                                    // 46 colours used
    PutLittleEndian(out, 0, 4);                                          // 50 all important
    PutPalette(out, entries);
    for (std::int32_t y = picture.height - 1; y >= 0; --y) {
        PutRow(out, picture, y);
    }
    return out;
}

BenchClicks ClicksOnRing(std::int32_t width, std::int32_t height) {
    const std::int32_t road = RoadWidth(width, height);
    const std::int32_t midX = width / 2;
    const std::int32_t midY = height / 2;
    return BenchClicks{{
        {midX, kMargin},                      // segment 1 across the top side
        {midX, kMargin + road - 1},           //
        {width - kMargin - road, midY},       // segment 2 across the right side
        {width - kMargin - 1, midY},          //
        {midX, height - kMargin - road},      // segment 3 across the bottom side
        {midX, height - kMargin - 1},         //
        {kMargin, midY},                      // segment 4, the finish line, on the left
        {kMargin + road - 1, midY},           //
        {kMargin + road / 2, midY + road / 2} // start, just behind the finish line
    }};
}

std::vector<WindowEvent> ClickEvents(const BenchClicks& clicks) {
    constexpr std::uint8_t kLeft = 1;
    std::vector<WindowEvent> events;
    for (const BenchClick& click : clicks) {
        events.push_back(MoveMouseTo(click.x, click.y));
        events.push_back(Press(kLeft, click.x, click.y));
        events.push_back(Release(kLeft, click.x, click.y));
    }
    return events;
}

std::string FormatClicks(const BenchClicks& clicks) {
    std::string text;
    for (const BenchClick& click : clicks) {
        text += std::to_string(click.x) + " " + std::to_string(click.y) + "\n";
    }
    return text;
}

bool ParseClicks(std::string_view text, BenchClicks& clicks) {
    std::istringstream in{std::string(text)};
    for (BenchClick& click : clicks) {
        if (!(in >> click.x >> click.y)) {
            return false;
        }
    }
    std::string rest;
    return !(in >> rest);
}

bool WriteBenchFiles(const std::string& directory, std::string& reason) {
    for (const BenchPicture& picture : BenchPictures()) {
        const std::vector<std::uint8_t> bmp = BuildBenchBmp(picture);
        const std::string clicks = FormatClicks(ClicksOnRing(picture.width, picture.height));
        const std::string base = directory + "/" + picture.name;
        for (const auto& [path, data, size] :
             {std::tuple{base + ".bmp", static_cast<const void*>(bmp.data()), bmp.size()},
              std::tuple{base + ".clicks", static_cast<const void*>(clicks.data()),
                         clicks.size()}}) {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr) {
                reason = path + ": " + std::strerror(errno);
                return false;
            }
            const std::size_t written = std::fwrite(data, 1, size, file);
            if (std::fclose(file) != 0 || written != size) {
                reason = path + ": " + std::strerror(errno);
                return false;
            }
        }
    }
    return true;
}
