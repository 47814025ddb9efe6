// SPDX-License-Identifier: GPL-2.0-or-later
// Counting the rows of one colour as they are read.

#include "picture/run_watch.hpp"

#include "base/track_layout.hpp"
#include "base/track_runs.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Whether every pixel of a whole row has one value, and which. The stored
// bytes are compared where the row is packed: at 16 bits a pixel and more,
// pixels whose stored bytes differ only outside their colour bits count as
// different, which can only leave a run to the check after the load.
bool RowOfOneValue(const PixelRow& row, std::uint64_t& value) {
    value = PixelValueAt(row, 0);
    if (PixelValueAt(row, row.count - 1) != value) {
        return false; // most rows end here
    }
    const auto count = static_cast<std::size_t>(row.count);
    if (row.packed == nullptr) {
        return std::all_of(row.values.begin(), row.values.begin() + row.count,
                           [value](std::uint64_t v) { return v == value; });
    }
    const auto bits = static_cast<std::size_t>(row.packedBits);
    if (bits > 8) {
        const std::size_t bytes = bits / 8;
        return std::memcmp(row.packed, row.packed + bytes, (count - 1) * bytes) == 0;
    }
    // Whole stored bytes all alike, and each of them the value over and over.
    const std::size_t whole = count * bits / 8;
    unsigned pattern = 0;
    for (std::size_t k = 0; k < 8 / bits; ++k) {
        pattern = pattern << bits | static_cast<unsigned>(value);
    }
    if (whole > 0 && (row.packed[0] != (pattern & 0xFF) ||
                      std::memcmp(row.packed, row.packed + 1, whole - 1) != 0)) {
        return false;
    }
    for (auto x = static_cast<std::int32_t>(whole * 8 / bits); x < row.count; ++x) {
        if (PixelValueAt(row, x) != value) {
            return false;
        }
    }
    return true;
}

// The row's colour when it is a whole track row of one colour.
bool TrackRowKey(const RunWatch& watch, const PixelRow& row, std::uint64_t& key) {
    std::uint64_t value = 0;
    if (row.firstX != 0 || row.stepX != 1 || row.count != watch.width ||
        !RowOfOneValue(row, value)) {
        return false;
    }
    const bool widened = watch.trackWidth != watch.width;
    if (!watch.referenceKnown) {
        key = value;
        return !widened;
    }
    key = (value == watch.reference) != watch.invert ? 1 : 0;
    // A clear row ends at the marked columns added behind it.
    return key == 1 || !widened;
}

} // namespace

bool WatchRow(RunWatch& watch, const PixelRow& row, std::string& problem) {
    std::uint64_t key = 0;
    const bool next = row.y == watch.lastY + 1 || row.y == watch.lastY - 1;
    const bool oneColour = TrackRowKey(watch, row, key);
    watch.lastY = row.y;
    if (!oneColour) {
        watch.rows = 0;
        return true;
    }
    if (watch.rows > 0 && next && key == watch.key) {
        ++watch.rows;
        watch.topY = std::min(watch.topY, row.y);
    } else {
        watch.rows = 1;
        watch.topY = row.y;
        watch.key = key;
    }
    const std::int64_t length = std::int64_t{watch.rows} * watch.trackWidth;
    if (length <= static_cast<std::int64_t>(kLongestRun)) {
        return true;
    }
    const std::string colour = !watch.referenceKnown ? "" : key == 1 ? "marked" : "clear";
    problem = RunTooLongReason(length, RunLengthKnown::AtLeast, colour, 0, watch.topY);
    return false;
}
