// SPDX-License-Identifier: GPL-2.0-or-later
// The words for a run too long, or a stream too large, for a track file.

#include "base/track_runs.hpp"

#include "base/track_layout.hpp"

// Words the two reasons why a picture does not fit a track file: a run longer than kLongestRun, or
// a stream larger than kLongestRunStream. The limits quoted come from the layout's constants, so
// the texts follow any change there. Both texts begin with a verb and need a subject put in front
// of them.
std::string RunTooLongReason(std::int64_t length, RunLengthKnown known, const std::string& colour,
                             std::int32_t x, std::int32_t y) {
    const std::string pixels = colour.empty() ? "pixels of one colour" : colour + " pixels";
    return "has a run of " + std::string(known == RunLengthKnown::AtLeast ? "at least " : "") +
           std::to_string(length) + " " + pixels + " in a row from (" + std::to_string(x) + ", " +
           std::to_string(y) + "), and a track file holds runs of at most " +
           std::to_string(kLongestRun) +
           " pixels: break that stretch up with pixels of the other colour, or use a smaller "
           "picture";
}

// The layout gives 65535 - 61 - 126 = 65348 bytes as the stream's limit.
std::string StreamTooLargeReason(std::int64_t bytes) {
    return "takes at least " + std::to_string(bytes) +
           " bytes as a run-length stream, and a track file holds at most " +
           std::to_string(kLongestRunStream) + " (" + std::to_string(kLargestVariable) +
           " with the record and the longest comment): use a picture with fewer changes "
           "between its two colours, or a smaller one";
}
