// SPDX-License-Identifier: GPL-2.0-or-later
// The conversion the benchmarks time (see scripted_conversion.hpp).

#include "bench/scripted_conversion.hpp"

#include "base/failure.hpp"
#include "base/run_exit.hpp"
#include "conversion/run.hpp"

#include <chrono>
#include <cstring>

// Does the work in two parts: it opens and checks the picture, then fills in name, placement and
// answers beforehand so that ContinueConversion has them all when it takes over the run.
void RunBenchConversion(const std::string& picturePath, const BenchClicks& clicks,
                        BenchTimes* times) {
    const auto started = std::chrono::steady_clock::now();
    Run run; // one for each conversion, as the page makes one for each picture
    Conversion& conversion = run.conversion;
    const Outcome opened = OpenForReading(conversion.picture, picturePath);
    if (opened.code != 0) {
        ReportLine("cannot open \"" + picturePath + "\": " + std::strerror(opened.sysError));
        EndRun(opened.code);
    }
    RefuseUnconvertiblePicture(run);
    // Added rather than assigned, so one BenchTimes passed to many calls holds their sum, which
    // the benchmark then averages over its iterations; a null pointer skips the timing.
    if (times != nullptr) {
        times->checkPicture += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count();
    }

    const std::int32_t width = conversion.format.width;
    const std::int32_t height = conversion.format.height;
    conversion.named = true;
    conversion.trackName = std::string(kBenchTrackName);
    conversion.placed = true;
    // Clicks are taken in pairs, the two ends of a segment: i = 3 takes clicks 6 and 7, which
    // leaves click 8 for the start.
    for (std::size_t i = 0; i < conversion.segments.size(); ++i) {
        const StartPoint first = StoredAt(clicks[2 * i], width, height);
        const StartPoint second = StoredAt(clicks[2 * i + 1], width, height);
        conversion.segments[i] = Segment{first.x, first.y, second.x, second.y};
    }
    conversion.start = StoredAt(clicks[8], width, height);
    conversion.answered = true;
    conversion.answers = kBenchAnswerValues;
    // Points into the caller's BenchTimes, which must therefore outlive the call below.
    conversion.times = times != nullptr ? &times->steps : nullptr;
    ContinueConversion(run);
}
