// SPDX-License-Identifier: GPL-2.0-or-later
// The words for a run of one colour longer than a track file holds, and for a
// stream larger than it holds, the same whichever program finds them.
#pragma once

#include <cstdint>
#include <string>

// How much of the run is known: its whole length, or only that it is at least
// as long (the reading stops as soon as the run is too long).
enum class RunLengthKnown { Whole, AtLeast };

// The run of length pixels from (x, y); colour is "marked", "clear", or empty
// when it is not yet known which of the two the pixels become.
std::string RunTooLongReason(std::int64_t length, RunLengthKnown known, const std::string& colour,
                             std::int32_t x, std::int32_t y);
// The stream of at least this many bytes is more than a track file holds.
std::string StreamTooLargeReason(std::int64_t bytes);
