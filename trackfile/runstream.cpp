// SPDX-License-Identifier: GPL-2.0-or-later
// The run-length encoder: the picture as the surface shows it after the
// placement, read back pixel by pixel and written as the run-length stream
// whose runs and codes base/track_layout.hpp describes.

#include "base/failure.hpp"
#include "base/track_layout.hpp"
#include "base/track_runs.hpp"
#include "base/words.hpp"
#include "surface/surface.hpp"
#include "trackfile/trackfile.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// No pixels at all when either side is 0 (or, defensively, below 0).
std::int64_t PixelTotal(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return std::int64_t{width} * height;
}

// Measures the run of one colour that begins at index and moves index behind
// it, a row's share at a time; anything but MarkColour counts as ClearColour,
// so that a stray colour can never end both runs at once and stall the
// encoder. The total is held to, so nothing outside the picture is read.
std::int64_t MeasureRun(const Surface& surface, std::int64_t& index, std::int64_t total,
                        std::int32_t width, bool marked) {
    const std::int64_t first = index;
    while (index < total) {
        const auto x = static_cast<std::int32_t>(index % width);
        const std::int32_t length =
            MeasureRowRun(surface, x, static_cast<std::int32_t>(index / width), width, marked);
        index += length;
        if (x + length < width) {
            break; // the run ends inside this row
        }
    }
    return index - first;
}

std::string RunTooLong(std::int64_t length, std::int64_t first, std::int32_t width, bool marked) {
    return RunTooLongReason(length, RunLengthKnown::Whole, marked ? "marked" : "clear",
                            static_cast<std::int32_t>(first % width),
                            static_cast<std::int32_t>(first / width));
}

void AppendRunCode(std::vector<std::uint8_t>& bytes, std::int64_t length) {
    const auto n = static_cast<std::uint32_t>(length);
    if (n > kLongestShortRun) {
        bytes.push_back(kLongRunMarker);
        bytes.push_back(WordByte(n, 2, ByteOrder::BigEndian, 0));
        bytes.push_back(WordByte(n, 2, ByteOrder::BigEndian, 1));
    } else {
        bytes.push_back(static_cast<std::uint8_t>(n));
    }
}

// The one walk over the runs, for the check and for the writer alike: each run
// is measured, held against what the format can store and, when the track's
// bytes are given, appended as its code. At least one code, even for a
// picture without pixels. False, with the problem, at the first run the
// format cannot hold.
bool WalkRunStream(const Surface& surface, std::int32_t width, std::int32_t height,
                   std::vector<std::uint8_t>* bytes, std::string& problem) {
    const std::int64_t total = PixelTotal(width, height);
    std::int64_t index = 0;
    bool marked = true;
    std::int64_t streamBytes = 0;
    do {
        const std::int64_t first = index;
        const std::int64_t length = MeasureRun(surface, index, total, width, marked);
        if (length > kLongestRun) {
            problem = RunTooLong(length, first, width, marked);
            return false;
        }
        streamBytes += static_cast<std::int64_t>(RunCodeWidth(static_cast<std::uint32_t>(length)));
        if (streamBytes > static_cast<std::int64_t>(kLongestRunStream)) {
            problem = StreamTooLargeReason(streamBytes);
            return false;
        }
        if (bytes != nullptr) {
            AppendRunCode(*bytes, length);
        }
        marked = !marked;
    } while (index < total);
    return true;
}

} // namespace

bool TrackFitsFormat(const Surface& surface, std::int32_t width, std::int32_t height,
                     std::string& problem) {
    return WalkRunStream(surface, width, height, nullptr, problem);
}

// Checks again while writing: the fourth segment's line, drawn after the
// check, can join two runs into one too long, or add runs.
void WriteRunStream(const Surface& surface, TrackFile& track, std::int32_t width,
                    std::int32_t height) {
    std::string problem;
    if (!WalkRunStream(surface, width, height, &track.bytes, problem)) {
        RefuseInput(
            "cannot store the track: with the fourth segment's line drawn in, its picture " +
            problem);
    }
}
