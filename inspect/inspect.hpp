// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a track file back: every check of its container, record and stream,
// and the picture that the stream decodes to.
#pragma once

#include "base/track_geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One check of the file: where, what, what was expected and what was found.
struct CheckResult {
    std::size_t offset = 0;
    std::string field;
    std::string expected;
    std::string found;
    bool holds = false;
    // A failure of the name's or the comment's characters (StoredTextFaultOf):
    // a track remade from this one may give the text anew.
    bool ofStoredText = false;
};

struct TrackReport {
    std::size_t fileLength = 0;
    std::string name; // the calculator's codes, as stored
    std::int32_t widthBytes = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;  // the width the stream is read with
    bool widthGiven = false; // from --width rather than widthBytes x 8
    std::int16_t laps = 0;
    std::uint16_t startX = 0; // fixed point, 6 fraction bits
    std::uint16_t startY = 0;
    std::int16_t startAngle = 0;
    SegmentTable segments{};
    std::string comment; // the calculator's codes, as stored
    std::size_t streamLength = 0;
    std::size_t runCount = 0;
    std::uint16_t storedChecksum = 0;
    std::uint16_t computedChecksum = 0;
    std::vector<CheckResult> checks;   // every check made, in order
    std::vector<CheckResult> failures; // each failure found, in order
    // The decoded picture, row by row from the top, 1 for MarkColour and 0 for
    // ClearColour; empty when the stream does not decode to width x height,
    // or when width x height is more than kMostDecodedPixels.
    std::vector<std::uint8_t> pixels;
};

// The hint a stream check gives when its runs fit another width, before that width.
constexpr const char* kOtherWidthHint = ": try --width ";

// The largest picture decoded: 2^28 pixels, 256 MiB of pixels at most.
constexpr std::uint64_t kMostDecodedPixels = std::uint64_t{1} << 28;

// The largest file that is read at all: far above any track the format holds.
constexpr std::size_t kLargestInspectedFile = 1 << 20;

// Reads the whole file, or a pipe to its end, refusing one far larger than
// any track, or a device, socket or directory; false with the problem in
// words, and the system's error number when the system refused (0 otherwise).
// Opening does not wait for a named pipe's writer; reading does.
bool ReadTrackFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& problem,
                   int& sysError);

// Checks the whole file held in bytes. widthOverride 0 takes the width as
// the record's width in bytes x 8.
TrackReport InspectTrack(const std::vector<std::uint8_t>& bytes, std::int32_t widthOverride);
// The same checks and fields without the decoded picture (pixels stays
// empty), in the memory of the file alone: for a caller that shows no picture.
TrackReport CheckTrack(const std::vector<std::uint8_t>& bytes, std::int32_t widthOverride);

// The first failure that is not of the name's or the comment's characters,
// or nullptr: whether the track's placement and picture can be taken.
const CheckResult* FirstFailureBesideTexts(const TrackReport& report);

// Bytes as upper-case hexadecimal pairs apart by blanks, as the checks show them.
std::string HexBytes(std::string_view bytes);

// The readable report, one item a line, the failed checks last.
std::string FormatReport(const TrackReport& report, std::string_view fileName);
// The same report as one JSON object, every check listed.
std::string FormatJsonReport(const TrackReport& report, std::string_view fileName);
// The JSON object for a file refused before its fields are checked (it cannot
// be read, is far too large, or is no link file at all): the file, the exit
// status, and the one check that failed, with the refusal's words as found.
std::string FormatJsonRefusal(std::string_view fileName, int status, const std::string& problem);

// The line that says what a program that makes tracks has written, read back
// from the file as it now is: "wrote "oval.89s": 160 x 100, 279 runs, 446 bytes"
// (the size alone when the file cannot be read back).
std::string WrittenTrackSummary(const std::string& trackPath, std::int32_t width,
                                std::int32_t height);
