// SPDX-License-Identifier: GPL-2.0-or-later
// PNG through libpng, and the BMP that vt_conv reads back.

#include "inspect/render.hpp"

#include "base/palette.hpp"
#include "base/track_colours.hpp"
#include "base/track_geometry.hpp"
#include "trackfile/layout.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The colouring vt_conv's window shows too.
constexpr Rgb kMarkRgb = kShownMarked;
constexpr Rgb kClearRgb = kShownCleared;
constexpr std::array<Rgb, 4> kSegmentRgb = kShownSegments;
constexpr Rgb kStartRgb = kShownStart;

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width x height x 3

    void Set(int x, int y, Rgb colour) {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return;
        }
        std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        pixel[0] = colour.red;
        pixel[1] = colour.green;
        pixel[2] = colour.blue;
    }
};

// A line between picture pixels' centres, drawn scale pixels thick so it shows.
void DrawLine(Canvas& canvas, int scale, int x1, int y1, int x2, int y2, Rgb colour) {
    const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1)) * scale + 1;
    const double half = scale / 2.0;
    for (int i = 0; i <= steps; ++i) {
        const double t = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
        const int cx = static_cast<int>((x1 + (x2 - x1) * t) * scale + half);
        const int cy = static_cast<int>((y1 + (y2 - y1) * t) * scale + half);
        const int thick = std::max(1, scale / 3);
        for (int dy = -thick / 2; dy <= thick / 2; ++dy) {
            for (int dx = -thick / 2; dx <= thick / 2; ++dx) {
                canvas.Set(cx + dx, cy + dy, colour);
            }
        }
    }
}

void DrawSquare(Canvas& canvas, int scale, int x, int y, int size, Rgb colour) {
    const int left = x * scale;
    const int top = y * scale;
    const int side = size * scale;
    const int thick = std::max(1, scale / 2);
    for (int i = 0; i < side; ++i) {
        for (int t = 0; t < thick; ++t) {
            canvas.Set(left + i, top + t, colour);
            canvas.Set(left + i, top + side - 1 - t, colour);
            canvas.Set(left + t, top + i, colour);
            canvas.Set(left + side - 1 - t, top + i, colour);
        }
    }
}

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Writes the bytes beside path and renames them into place, so that a failed
// write never leaves a damaged picture where a good one was.
bool ReplaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                 std::string& problem) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        problem = "cannot create \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    fchmod(fd, 0644);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR) {
            problem = "cannot write \"" + path + "\": " + std::strerror(n < 0 ? errno : ENOSPC);
            close(fd);
            unlink(temporary.c_str());
            return false;
        }
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        problem = "cannot write \"" + path + "\": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void PutLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

} // namespace

int DefaultScale(const TrackReport& report) {
    const int longest = std::max(report.width, report.height);
    if (longest <= 0) {
        return 1;
    }
    return std::clamp(800 / longest, 1, 8);
}

bool WriteTrackPng(const TrackReport& report, int scale, const std::string& path,
                   std::string& problem) {
    if (report.pixels.empty()) {
        problem = "the stream does not decode to a picture, so there is nothing to draw";
        return false;
    }
    const std::int64_t pngWidth = std::int64_t{report.width} * scale;
    const std::int64_t pngHeight = std::int64_t{report.height} * scale;
    if (pngWidth * pngHeight > (std::int64_t{1} << 28)) {
        problem = "the picture at scale " + std::to_string(scale) +
                  " would be too large: give a smaller --scale";
        return false;
    }
    Canvas canvas{static_cast<int>(pngWidth), static_cast<int>(pngHeight), {}};
    canvas.rgb.resize(static_cast<std::size_t>(pngWidth * pngHeight) * 3);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y / scale) * report.width + x / scale;
            canvas.Set(x, y, report.pixels[at] != 0 ? kMarkRgb : kClearRgb);
        }
    }
    // Segments run through the centres that were clicked, inside the stored corners' squares.
    constexpr int c = kPointerSquareCentre;
    for (std::size_t i = 0; i < report.segments.size(); ++i) {
        const Segment& s = report.segments[i];
        DrawLine(canvas, scale, s.x1 + c, s.y1 + c, s.x2 + c, s.y2 + c, kSegmentRgb[i]);
    }
    DrawSquare(canvas, scale, StartPixels(report.startX), StartPixels(report.startY),
               kPointerSquareSize, kStartRgb);

    std::vector<std::uint8_t> encoded;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        problem = "cannot encode \"" + path + "\": libpng failed";
        return false;
    }
    png_set_write_fn(png, &encoded, AppendPngBytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width),
                 static_cast<png_uint_32>(canvas.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < canvas.height; ++y) {
        png_write_row(png, &canvas.rgb[static_cast<std::size_t>(y) * canvas.width * 3]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return ReplaceFile(path, encoded, problem);
}

bool WriteTrackBmp(const TrackReport& report, const std::string& path, std::string& problem) {
    if (report.pixels.empty()) {
        problem = "the stream does not decode to a picture, so there is nothing to write";
        return false;
    }
    // vt_conv takes pictures within the track's size limits; any other would not convert back.
    if (report.width < kLeastPictureSide || report.height < kLeastPictureSide ||
        report.width > kMostPictureWidth || report.height > kMostPictureSide) {
        problem =
            "the track is " + std::to_string(report.width) + " x " + std::to_string(report.height) +
            " pixels, and vt_conv converts only pictures of " + std::to_string(kLeastPictureSide) +
            " to " + std::to_string(kMostPictureWidth) + " pixels wide and " +
            std::to_string(kLeastPictureSide) + " to " + std::to_string(kMostPictureSide) + " high";
        return false;
    }
    // vt_conv marks the colour of the bottom-left pixel, so a track whose
    // bottom-left pixel is cleared cannot come from any picture.
    const std::size_t bottomLeft = static_cast<std::size_t>(report.height - 1) * report.width;
    if (report.pixels[bottomLeft] == 0) {
        problem = "the track's bottom-left pixel is cleared, and vt_conv always marks the "
                  "colour of that pixel: no picture converts back to this track";
        return false;
    }
    // 14-byte file header, 40-byte information header, 16 palette entries.
    constexpr std::uint32_t kPixelsAt = 14 + 40 + 16 * 4;
    const std::uint32_t stride = static_cast<std::uint32_t>((report.width + 7) / 8 * 4);
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(report.height);
    std::vector<std::uint8_t> out;
    out.reserve(kPixelsAt + imageSize);
    out.push_back('B'); // signature
    out.push_back('M');
    PutLittle(out, kPixelsAt + imageSize, 4);                     // file size
    PutLittle(out, 0, 4);                                         // two reserved words
    PutLittle(out, kPixelsAt, 4);                                 // offset of the pixel data
    PutLittle(out, 40, 4);                                        // information header size
    PutLittle(out, static_cast<std::uint32_t>(report.width), 4);  // width
    PutLittle(out, static_cast<std::uint32_t>(report.height), 4); // height, bottom-up
    PutLittle(out, 1, 2);                                         // planes
    PutLittle(out, 4, 2);                                         // bits per pixel
    PutLittle(out, 0, 4);                                         // compression: none
    PutLittle(out, imageSize, 4);                                 // image size
    PutLittle(out, 2835, 4);                                      // 72 dpi across
    PutLittle(out, 2835, 4);                                      // 72 dpi down
    PutLittle(out, 16, 4);                                        // colours used
    PutLittle(out, 0, 4);                                         // important colours
    // The standard 16-colour palette: blue, green, red, unused.
    for (const Rgb& rgb : kStandardPalette) {
        out.push_back(rgb.blue);
        out.push_back(rgb.green);
        out.push_back(rgb.red);
        out.push_back(0);
    }
    if (out.size() != kPixelsAt) {
        problem = "internal error: BMP header has the wrong length";
        return false;
    }
    for (std::int32_t row = report.height - 1; row >= 0; --row) {
        std::vector<std::uint8_t> line(stride, 0xFF); // white, padding included
        for (std::int32_t x = 0; x < report.width; ++x) {
            const bool marked =
                report.pixels[static_cast<std::size_t>(row) * report.width + x] != 0;
            const std::uint8_t index = marked ? kBlack : kWhite;
            std::uint8_t& cell = line[static_cast<std::size_t>(x / 2)];
            cell = x % 2 == 0 ? static_cast<std::uint8_t>((cell & 0x0F) | (index << 4))
                              : static_cast<std::uint8_t>((cell & 0xF0) | index);
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return ReplaceFile(path, out, problem);
}
