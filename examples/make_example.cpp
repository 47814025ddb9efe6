// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the example track picture: a 160 x 100 oval road in white on black,
// as a 16-colour BMP of the plainest kind (40-byte header, full palette,
// pixel data at offset 118, rows bottom-up).
//
//   make_example [output.bmp]      default: oval.bmp

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 160; // a multiple of 8: rows need no padding
constexpr int kHeight = 100;
constexpr int kBitsPerPixel = 4;
constexpr int kPaletteEntries = 16;
constexpr int kFileHeaderLength = 14;
constexpr int kInfoHeaderLength = 40;
constexpr int kPixelOffset = kFileHeaderLength + kInfoHeaderLength + 4 * kPaletteEntries; // 118
constexpr int kRowLength = kWidth * kBitsPerPixel / 8;
constexpr int kImageSize = kRowLength * kHeight;
constexpr int kFileSize = kPixelOffset + kImageSize;

constexpr std::uint8_t kOffTrack = 0; // black
constexpr std::uint8_t kRoad = 15;    // white

// The road runs between two stadium shapes (straight sides, round ends): the
// outer one 6 pixels inside the picture's edges, the inner one 18 pixels
// inside that, so the road is 18 pixels wide all the way round.
constexpr double kOuterLeft = 6, kOuterTop = 6, kOuterRight = 154, kOuterBottom = 94;
constexpr double kRoadWidth = 18;

// The 16-colour standard palette, 0xRRGGBB.
constexpr std::array<std::uint32_t, kPaletteEntries> kPalette = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int length) {
    for (int i = 0; i < length; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Whether the point lies inside the stadium inset by inset from the outer one:
// within its half-height of the line joining the centres of its round ends.
bool InsideStadium(double x, double y, double inset) {
    const double left = kOuterLeft + inset, right = kOuterRight - inset;
    const double top = kOuterTop + inset, bottom = kOuterBottom - inset;
    const double radius = (bottom - top) / 2;
    const double centreY = (top + bottom) / 2;
    const double nearestX =
        x < left + radius ? left + radius : (x > right - radius ? right - radius : x);
    const double dx = x - nearestX, dy = y - centreY;
    return dx * dx + dy * dy <= radius * radius;
}

std::uint8_t TrackPixel(int x, int y) {
    const double cx = x + 0.5, cy = y + 0.5; // the pixel's centre
    return InsideStadium(cx, cy, 0) && !InsideStadium(cx, cy, kRoadWidth) ? kRoad : kOffTrack;
}

std::vector<std::uint8_t> BuildPicture() {
    std::vector<std::uint8_t> out;
    // File header.
    PutLittleEndian(out, 0x4D42, 2);       // signature "BM"
    PutLittleEndian(out, kFileSize, 4);    // file size
    PutLittleEndian(out, 0, 2);            // reserved
    PutLittleEndian(out, 0, 2);            // reserved
    PutLittleEndian(out, kPixelOffset, 4); // offset of the pixel data
    // Information header.
    PutLittleEndian(out, kInfoHeaderLength, 4); // header size
    PutLittleEndian(out, kWidth, 4);            // width
    PutLittleEndian(out, kHeight, 4);           // height, positive: bottom row first
    PutLittleEndian(out, 1, 2);                 // planes
    PutLittleEndian(out, kBitsPerPixel, 2);     // bits per pixel
    PutLittleEndian(out, 0, 4);                 // compression: none
    PutLittleEndian(out, kImageSize, 4);        // image size
    PutLittleEndian(out, 2835, 4);              // horizontal resolution, 72 dpi
    PutLittleEndian(out, 2835, 4);              // vertical resolution
    PutLittleEndian(out, kPaletteEntries, 4);   // colours used
    PutLittleEndian(out, 0, 4);                 // important colours: all
    // Palette: blue, green, red, unused.
    for (const std::uint32_t colour : kPalette) {
        PutLittleEndian(out, colour, 3);
        PutLittleEndian(out, 0, 1);
    }
    // Rows from the bottom up, two pixels a byte, the left one in the high half.
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; x += 2) {
            out.push_back(static_cast<std::uint8_t>(TrackPixel(x, y) << 4 | TrackPixel(x + 1, y)));
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "oval.bmp";
    const std::vector<std::uint8_t> picture = BuildPicture();
    if (picture.size() != static_cast<std::size_t>(kFileSize)) {
        std::fprintf(stderr, "make_example: built %zu bytes instead of %d\n", picture.size(),
                     kFileSize);
        return 1;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror(path);
        return 1;
    }
    const std::size_t written = std::fwrite(picture.data(), 1, picture.size(), file);
    if (std::fclose(file) != 0 || written != picture.size()) {
        std::perror(path);
        return 1;
    }
    return 0;
}
