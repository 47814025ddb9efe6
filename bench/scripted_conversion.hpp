// SPDX-License-Identifier: GPL-2.0-or-later
// The conversion the benchmarks time: the one conversion sequence, given the
// ring's placement and answers as a non-interactive conversion gives them,
// with no window and no terminal.
#pragma once

#include "bench/bench_track.hpp"
#include "conversion/sequence.hpp"

#include <cstdint>
#include <string>

// Nanoseconds spent in each part of one conversion.
struct BenchTimes {
    std::int64_t checkPicture = 0; // open, header check, colour count
    StepTimes steps;               // the sequence's own parts
};

// One whole conversion of the picture into kBenchTrackFile in the current
// directory, the placement taken from where the clicks would put it. Any
// failure ends the process as it ends vt_conv.
void RunBenchConversion(const std::string& picturePath, const BenchClicks& clicks,
                        BenchTimes* times);
