// SPDX-License-Identifier: GPL-2.0-or-later
// The benchmark's track: a road in the shape of a rectangular ring close to the
// picture's edges, its pictures as BMP files, the nine clicks placed on it and
// the answers typed for it.
#pragma once

#include "conversion/sequence.hpp"
#include "surface/window.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct BenchPicture {
    std::string name; // file name without ".bmp", e.g. "ring-640x480-4bit"
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitsPerPixel = 0;
};

// The pictures every benchmark runs on, smallest first.
const std::vector<BenchPicture>& BenchPictures();

// The whole BMP file: 40-byte header, rows bottom-up, off-track black (the
// bottom-left pixel, so it becomes the marked colour) and the road white.
std::vector<std::uint8_t> BuildBenchBmp(const BenchPicture& picture);

// A point under the mouse, in picture pixels.
struct BenchClick {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

using BenchClicks = std::array<BenchClick, 9>;

// Four segments across the road, one on each side (the fourth, drawn into the
// track, is the finish line on the left side), then the start on the road.
BenchClicks ClicksOnRing(std::int32_t width, std::int32_t height);

// The pointer events of the clicks: for each, a move there, a left press and
// its release.
std::vector<WindowEvent> ClickEvents(const BenchClicks& clicks);

// "x y" a line, nine lines; false when the text does not hold nine clicks.
std::string FormatClicks(const BenchClicks& clicks);
bool ParseClicks(std::string_view text, BenchClicks& clicks);

// The track's name, laps, start angle and comment, as typed, each ended by
// Return, and as values.
constexpr std::string_view kBenchAnswers = "bench\r3\r90\rRing track made by the benchmark\r";
constexpr std::string_view kBenchTrackName = "bench";
inline const TrackAnswers kBenchAnswerValues{3, 90, "Ring track made by the benchmark"};
constexpr std::string_view kBenchTrackFile = "bench.89s";

// Writes <name>.bmp and <name>.clicks for every picture into directory;
// false with the reason on failure.
bool WriteBenchFiles(const std::string& directory, std::string& reason);
