// SPDX-License-Identifier: GPL-2.0-or-later
// What the picture tests share: a picture's check and load onto a fresh
// surface, the surface the two-colour rule gives for a drawing, and a
// comparison that names the first pixel that differs.
#pragma once

#include "picture/picture.hpp"
#include "surface/surface.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A pixel's value (index, colour or samples) at (x, y), y = 0 at the top.
using PixelFunction = std::function<std::uint64_t(std::int32_t, std::int32_t)>;

std::string TempPath(const std::string& name);
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

struct CheckResult {
    bool accepted = false;
    PictureFormat format;
    std::string problem;
    std::size_t largestAllocation = 0; // during the check
};

// Opens the file and checks it, taken in two at the threshold when one is
// given, its two colours swapped when inverted; a refused picture is closed again.
CheckResult CheckFile(const std::string& path, ByteFile& picture,
                      std::optional<int> threshold = std::nullopt, bool invert = false);
// Checks a picture and loads it onto the surface, started afresh at the track's width.
CheckResult CheckAndLoad(Surface& surface, const std::string& path, std::int32_t& width,
                         std::int32_t& height, std::optional<int> threshold = std::nullopt,
                         bool invert = false);
// A picture loaded, and how its colours were taken.
struct Loaded {
    CheckResult checked;
    Surface surface; // as the loading left it
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool invert = false;
};
// Checks and loads the file twice, its colours as drawn and then inverted
// (at the threshold when one is given), and gives each loading to expect,
// its surface as it left it; a picture refused fails the test.
void LoadBothWays(const std::string& path, std::optional<int> threshold,
                  const std::function<void(const Loaded&)>& expect);
// The same for bytes, written to a file of this name first.
CheckResult CheckAndLoadBytes(Surface& surface, const std::string& name,
                              const std::vector<std::uint8_t>& bytes, std::int32_t& width,
                              std::int32_t& height);

// Surface colours, row by row from the top.
struct SurfaceCells {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> cells;
};

// The surface as the rule gives it for a drawing of this size: MarkColour
// where the value equals that of the bottom-left pixel, ClearColour
// elsewhere (the other way round when inverted), and MarkColour in the
// columns that widen it to whole bytes.
SurfaceCells ExpectedSurface(std::int32_t width, std::int32_t height, const PixelFunction& value,
                             bool invert = false);
// Compares the surface with the expected colours; on a difference, names the
// first differing pixel and shows that row on both sides.
testing::AssertionResult SurfaceIs(const Surface& surface, const SurfaceCells& expected);

// A drawing that tells every column and row apart: diagonal stripes, so a
// sheared or shifted row shows, and a last column and top row unlike their
// neighbours. Gives one of the values.
PixelFunction Stripes(std::vector<std::uint64_t> values, std::int32_t width);

bool OnPath(const std::string& tool);
