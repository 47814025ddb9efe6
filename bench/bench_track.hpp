// SPDX-License-Identifier: GPL-2.0-or-later
// The benchmark's track: a road in the shape of a rectangular ring close to the
// picture's edges, its pictures as BMP and PNG files, the nine clicks placed on
// it, the same placement as vt_build's options, and the answers typed for it.
#pragma once

#include "conversion/sequence.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class BenchFileKind { Bmp, Png };

struct BenchPicture {
    std::string name; // file name without its extension, e.g. "ring-640x480-4bit"
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitsPerPixel = 0; // of the BMP; a PNG is 8-bit RGB
    BenchFileKind kind = BenchFileKind::Bmp;
    // The road's width in pixels; 0 for an eighth of the shorter side. A road
    // narrower than 255 pixels keeps each run across it a one-byte code, which
    // keeps the stream of a very large picture within one variable.
    std::int32_t roadWidth = 0;
};

// "bmp" or "png".
std::string BenchExtension(const BenchPicture& picture);

// The pictures every benchmark runs on, smallest first.
const std::vector<BenchPicture>& BenchPictures();

// The whole BMP file: 40-byte header, rows bottom-up, off-track black (the
// bottom-left pixel, so it becomes the marked colour) and the road white.
std::vector<std::uint8_t> BuildBenchBmp(const BenchPicture& picture);
// The same picture as an 8-bit RGB PNG; empty when libpng fails.
std::vector<std::uint8_t> BuildBenchPng(const BenchPicture& picture);

// The largest picture a track takes, 32760 x 32767, for the memory of the
// largest store: a 1-bit BMP in stripes of 65535 pixels in raster order,
// marked and cleared by turns (the longest runs a track holds, so that its
// stream fits one variable).
const BenchPicture& LargestBenchPicture();
// Writes it into directory as <name>.bmp, row by row (134 MB), and its
// placement, every point on one marked pixel, as <name>.placement; false
// with the reason on failure.
bool WriteLargestBenchFiles(const std::string& directory, std::string& reason);

// A point under the mouse, in picture pixels.
struct BenchClick {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

using BenchClicks = std::array<BenchClick, 9>;

// Four segments across the road, one on each side (the fourth, drawn into the
// track, is the finish line on the left side), then the start on the road.
BenchClicks ClicksOnRing(const BenchPicture& picture);

// The position the pointer stores for a click on picture pixel (x, y): the
// square's corner, held on the picture.
StartPoint StoredAt(const BenchClick& click, std::int32_t width, std::int32_t height);

// vt_build's options for the placement the clicks make: the positions the
// pointer stores for them, "--segments X1,Y1,X2,Y2/... --start X,Y".
std::string BuildPlacementOptions(const BenchPicture& picture);

// "x y" a line, nine lines: the clicks file that vt_window_timer clicks.
std::string FormatClicks(const BenchClicks& clicks);

// The track's name, laps, start angle and comment (bench/compare gives the
// same to vt_conv and vt_build).
constexpr std::string_view kBenchTrackName = "bench";
inline const TrackAnswers kBenchAnswerValues{3, 90, "Ring track made by the benchmark"};
constexpr std::string_view kBenchTrackFile = "bench.89s";

// Writes for every picture into directory <name>.bmp (or .png), <name>.clicks
// and <name>.placement (vt_build's options); false with the reason on failure.
bool WriteBenchFiles(const std::string& directory, std::string& reason);
