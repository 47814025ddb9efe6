// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers of the picture tests (see picture_support.hpp).

#include "tests/picture/picture_support.hpp"

#include "base/track_geometry.hpp"
#include "tests/picture/allocation_probe.hpp"
#include "tests/support/bmp_builder.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

// Takes a picture file through the check and the loading, and compares the surface it leaves with
// a model computed straight from the drawing's pixel function. The loading helpers build on one
// another, and all of them reach the picture code through CheckFile. An accepted picture leaves
// CheckFile still open, so the caller has to close it or hand it to LoadPicture; a refused one is
// already closed. The process id in a temporary name keeps test processes that run at once apart,
// but one name used twice in a process is the same file.
std::string TempPath(const std::string& name) {
    return testing::TempDir() + "picture_" + std::to_string(getpid()) + "_" + name;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

CheckResult CheckFile(const std::string& path, ByteFile& picture, std::optional<int> threshold,
                      bool invert) {
    CheckResult result;
    const Outcome opened = OpenForReading(picture, path);
    EXPECT_EQ(opened.code, 0) << "cannot open " << path;
    // Reset after the opening, so that what the opening allocates is not counted against the
    // check.
    ResetLargestAllocation();
    Console console; // none opened: nothing to break the check
    if (!threshold.has_value() && !invert) {
        result.accepted = ReadPictureFormat(console, picture, result.format, result.problem);
    } else {
        // Threshold and inversion have to be in the format before the pixels are scanned, so the
        // header and the scan run as separate steps here.
        result.accepted = ReadPictureHeader(picture, result.format, result.problem);
        result.format.threshold = threshold;
        result.format.invert = invert;
        // A refused header skips the scan and keeps its own problem text.
        result.accepted =
            result.accepted && ScanPicture(console, picture, result.format, result.problem);
    }
    result.largestAllocation = LargestAllocation();
    if (!result.accepted) {
        CloseFile(picture);
    }
    return result;
}

CheckResult CheckAndLoad(Surface& surface, const std::string& path, std::int32_t& width,
                         std::int32_t& height, std::optional<int> threshold, bool invert) {
    ByteFile picture;
    CheckResult result = CheckFile(path, picture, threshold, invert);
    if (result.accepted) {
        EXPECT_EQ(result.format.trackWidth, TrackWidthOf(result.format.width));
        InitGraphWithoutWindow(surface, result.format.trackWidth, result.format.height);
        Console console;
        LoadPicture(surface, console, picture, result.format, width, height);
        // LoadPicture is expected to close the file itself, which is why nothing here does. On a
        // refusal the surface, width and height stay as the caller passed them.
        EXPECT_EQ(picture.handle, kNoHandle) << "the picture was not closed";
    }
    return result;
}

void LoadBothWays(const std::string& path, std::optional<int> threshold,
                  const std::function<void(const Loaded&)>& expect) {
    for (const bool invert : {false, true}) {
        SCOPED_TRACE(invert ? "inverted" : "as drawn");
        Loaded loaded;
        loaded.invert = invert;
        loaded.checked =
            CheckAndLoad(loaded.surface, path, loaded.width, loaded.height, threshold, invert);
        // A refusal returns from this function only: expect is not called for it, a pass still to
        // come is dropped, and the caller runs on.
        ASSERT_TRUE(loaded.checked.accepted) << loaded.checked.problem;
        expect(loaded);
    }
}

CheckResult CheckAndLoadBytes(Surface& surface, const std::string& name,
                              const std::vector<std::uint8_t>& bytes, std::int32_t& width,
                              std::int32_t& height) {
    const std::string path = TempPath(name);
    WriteBytesToFile(path, bytes);
    CheckResult result = CheckAndLoad(surface, path, width, height);
    std::remove(path.c_str());
    return result;
}

SurfaceCells ExpectedSurface(std::int32_t width, std::int32_t height, const PixelFunction& value,
                             bool invert) {
    SurfaceCells expected;
    expected.width = TrackWidthOf(width);
    expected.height = height;
    // Every cell starts marked and the loops touch only the drawing's own columns. A width of 13
    // widened to 16 thus keeps columns 13 to 15 marked, inverted or not.
    expected.cells.assign(static_cast<std::size_t>(expected.width) * height, MarkColour);
    // Values are compared whole, so the caller masks out bits that do not count as colour.
    const std::uint64_t reference = value(0, height - 1);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            expected.cells[static_cast<std::size_t>(y) * expected.width + x] =
                (value(x, y) == reference) != invert ? MarkColour : ClearColour;
        }
    }
    return expected;
}

namespace {

std::string RowText(const std::vector<std::uint8_t>& cells, std::int32_t width, std::int32_t y,
                    std::int32_t fromX) {
    std::ostringstream text;
    for (std::int32_t x = fromX; x < std::min(width, fromX + 24); ++x) {
        text << static_cast<int>(cells[static_cast<std::size_t>(y) * width + x]);
    }
    return text.str();
}

} // namespace

testing::AssertionResult SurfaceIs(const Surface& surface, const SurfaceCells& expected) {
    const std::int32_t width = expected.width;
    const std::int32_t height = expected.height;
    // Sizes come first, because the loops below index both sides by the expected width and height.
    if (surface.width != width || surface.height != height) {
        return testing::AssertionFailure()
               << "surface is " << surface.width << " x " << surface.height << ", expected "
               << width << " x " << height;
    }
    std::vector<std::uint8_t> actual(expected.cells.size());
    std::size_t differing = 0;
    std::size_t first = expected.cells.size();
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            actual[at] = GetPixel(surface, x, y);
            if (actual[at] != expected.cells[at]) {
                first = std::min(first, at);
                ++differing;
            }
        }
    }
    if (differing == 0) {
        return testing::AssertionSuccess();
    }
    // Undoes at = y * width + x: at width 16, a first difference at 37 is pixel (5, 2). The row
    // shown starts up to 8 pixels earlier, here at 0, and runs for at most 24.
    const std::int32_t x = static_cast<std::int32_t>(first % width);
    const std::int32_t y = static_cast<std::int32_t>(first / width);
    const std::int32_t fromX = std::max(0, x - 8);
    return testing::AssertionFailure()
           << differing << " pixels differ, the first at (" << x << ", " << y << ")\n"
           << "  row " << y << " from x " << fromX
           << ", expected: " << RowText(expected.cells, width, y, fromX) << "\n  row " << y
           << " from x " << fromX << ", actual:   " << RowText(actual, width, y, fromX);
}

// The values must not be empty, since the pick is taken modulo their number. With two values and
// width 24, pixel (4, 3) picks 10 / 3 + 12 % 5 = 5, the second value. They are captured by copy,
// so the function outlives the call.
PixelFunction Stripes(std::vector<std::uint64_t> values, std::int32_t width) {
    return [values, width](std::int32_t x, std::int32_t y) {
        std::size_t pick = static_cast<std::size_t>((x + 2 * y) / 3 + (x * y) % 5);
        if (x == width - 1 || y == 0) {
            pick = static_cast<std::size_t>(x + y) / 2;
        }
        return values[pick % values.size()];
    };
}

bool OnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    // An unset PATH reads as an empty one, which yields no directories and so false.
    std::stringstream directories(path != nullptr ? path : "");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (!directory.empty() && access((directory + "/" + tool).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}
