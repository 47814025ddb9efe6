// SPDX-License-Identifier: GPL-2.0-or-later
// The BMP that vt_conv reads back: the decoded picture as an uncompressed
// 16-colour BMP, written a row at a time.

#include "inspect/picture_output.hpp"
#include "inspect/track_pictures.hpp"

#include "base/bmp_layout.hpp"
#include "base/palette.hpp"
#include "base/track_geometry.hpp"
#include "base/track_layout.hpp"
#include "base/track_runs.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The BMP holds the standard palette's 16 colours, 4 bits a pixel; its rows
// begin behind the palette.
constexpr std::uint16_t kBitsPerPixel = 4;
constexpr std::size_t kPixelsAt = kBmpPlainPaletteAt + kBmpPaletteEntry * kStandardPalette.size();

// Why the picture, written as it is decoded, would not convert back to a
// track: vt_conv widens it to whole bytes with marked columns, which join the
// runs that reach a row's end, and a run or the whole stream may then be more
// than a track file holds. Empty when it converts. One walk over the runs the
// conversion would make.
std::string ConvertBackProblem(const TrackReport& report) {
    const std::int32_t width = report.width;
    const std::int32_t trackWidth = TrackWidthOf(width);
    bool marked = true; // the first run is marked, 0 pixels long when the top-left pixel is not
    std::int64_t run = 0;
    std::int64_t runFrom = 0;
    std::int64_t streamBytes = 0;
    std::string reason;
    const auto endRun = [&](std::int64_t at) {
        if (run > static_cast<std::int64_t>(kLongestRun)) {
            reason = RunTooLongReason(run, RunLengthKnown::Whole, marked ? "marked" : "clear",
                                      static_cast<std::int32_t>(runFrom % trackWidth),
                                      static_cast<std::int32_t>(runFrom / trackWidth));
        }
        streamBytes += static_cast<std::int64_t>(
            RunCodeWidth(static_cast<std::uint32_t>(std::min<std::int64_t>(run, kLongestRun))));
        if (reason.empty() && streamBytes > static_cast<std::int64_t>(kLongestRunStream)) {
            reason = StreamTooLargeReason(streamBytes);
        }
        marked = !marked;
        run = 0;
        runFrom = at;
    };
    std::int64_t at = 0;
    for (std::int32_t y = 0; y < report.height && reason.empty(); ++y) {
        const std::uint8_t* row = report.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < trackWidth && reason.empty(); ++x, ++at) {
            const bool pixel = x >= width || row[x] != 0;
            if (pixel != marked) {
                endRun(at);
            }
            ++run;
        }
    }
    if (reason.empty()) {
        endRun(at);
    }
    if (reason.empty()) {
        return "";
    }
    if (trackWidth == width) {
        return "the picture would not convert back to a track: it " + reason;
    }
    return "the picture would not convert back to a track: read " + std::to_string(width) +
           " pixels wide, it is widened to " + std::to_string(trackWidth) +
           " with marked columns when it is converted, and then it " + reason +
           "; read at another --width it may convert";
}

} // namespace

bool BmpConvertsInverted(const TrackReport& report) {
    const std::size_t bottomLeft =
        static_cast<std::size_t>(std::max(report.height - 1, 0)) * report.width;
    return bottomLeft < report.pixels.size() && report.pixels[bottomLeft] == 0;
}

bool WriteTrackBmp(const TrackReport& report, const std::string& path, const FileIdentity& keep,
                   std::string& problem) {
    if (report.pixels.empty()) {
        problem = NoPictureProblem(report, "write");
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
    problem = ConvertBackProblem(report);
    if (!problem.empty()) {
        return false;
    }
    // The headers and the standard 16-colour palette, 4 bits a pixel.
    std::array<std::uint8_t, kPixelsAt> header{};
    PutPlainBmpHeaders(header.data(), report.width, report.height, kBitsPerPixel,
                       static_cast<std::uint32_t>(kStandardPalette.size()));
    std::size_t at = kBmpPlainPaletteAt;
    for (const Rgb& rgb : kStandardPalette) {
        header[at] = rgb.blue;
        header[at + 1] = rgb.green;
        header[at + 2] = rgb.red;
        at += kBmpPaletteEntry; // the last byte unused
    }
    const auto stride = static_cast<std::size_t>(BmpRowStride(report.width, kBitsPerPixel));
    PictureOutput out;
    if (!BeginOutput(out, path, keep, problem)) {
        return false;
    }
    WriteOutput(out, header.data(), header.size());
    std::vector<std::uint8_t> line(stride);
    for (std::int32_t row = report.height - 1; row >= 0 && out.error == 0; --row) {
        std::fill(line.begin(), line.end(), 0xFF); // white, padding included
        for (std::int32_t x = 0; x < report.width; ++x) {
            const bool marked =
                report.pixels[static_cast<std::size_t>(row) * report.width + x] != 0;
            const std::uint8_t index = marked ? kBlack : kWhite;
            std::uint8_t& cell = line[static_cast<std::size_t>(x / 2)];
            cell = x % 2 == 0 ? static_cast<std::uint8_t>((cell & 0x0F) | (index << 4))
                              : static_cast<std::uint8_t>((cell & 0xF0) | index);
        }
        WriteOutput(out, line.data(), line.size());
    }
    return FinishOutput(out, problem);
}
