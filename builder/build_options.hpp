// SPDX-License-Identifier: GPL-2.0-or-later
// vt_build's command line: the picture, the track to take the rest from, and
// the fields that override it.
#pragma once

#include "base/track_geometry.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// An option's value as read, and the option with its text as the user typed it,
// for messages that name it.
template <typename Value> struct GivenOption {
    Value value{};
    std::string typed; // as "--start 20,50"
};

// A position as typed, whole: the run checks it against the picture before the
// track keeps it in 16 bits, so that no value wraps into the picture.
struct TypedPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
};
// The segments' ends in turn: segment 1's first and second end, then segment 2's...
using TypedSegments = std::array<TypedPoint, 2 * std::tuple_size_v<SegmentTable>>;

struct BuildOptions {
    std::string picture;
    // The track whose placement and answers are taken.
    std::optional<GivenOption<std::string>> like;
    // Where the track goes, instead of <name>.89s in the current folder.
    std::optional<GivenOption<std::string>> output;
    bool quiet = false;
    std::optional<int> threshold; // --threshold's percent
    bool invert = false;          // the two colours swapped: the bottom-left pixel's is cleared
    // The fields; each one given overrides the --like track's.
    std::optional<GivenOption<std::string>> name;
    std::optional<GivenOption<TypedSegments>> segments;
    std::optional<GivenOption<TypedPoint>> start;
    std::optional<GivenOption<std::int16_t>> laps;
    std::optional<GivenOption<std::int16_t>> angle;
    std::optional<GivenOption<std::string>> comment;
};

// The fields' defaults when neither an option nor --like gives them.
constexpr std::int16_t kDefaultLaps = 1;
constexpr std::int16_t kDefaultAngle = 0;

// Reads the command line. --help and --version are answered on standard
// output with status 0; an unknown or repeated option, a missing or bad value,
// or a missing picture is refused with one line and status 64.
BuildOptions ReadBuildOptions(int argc, char** argv);

// Refuses a bad option or value: one line on standard error that points to
// --help (these words behind the problem), and status 64.
constexpr const char* kSeeHelp = " (see vt_build --help)";
[[noreturn]] void RefuseOption(const std::string& problem);
