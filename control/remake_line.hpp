// SPDX-License-Identifier: GPL-2.0-or-later
// The vt_build command line that makes again the track a vt_conv run was
// making, so that a run that ends without its track never loses the clicks.
#pragma once

#include "base/track_geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>

// What the run has of the track once its nine points are placed: all that
// vt_build needs to make it again, but for the answers not given yet.
struct RemakeCommand {
    std::string program; // vt_build, beside this vt_conv
    std::string picture;
    std::optional<int> threshold;
    bool invert = false;
    std::string name; // as typed, its first 8 characters
    SegmentTable segments{};
    StartPoint start{};
    bool lapsGiven = false;
    bool angleGiven = false;
    bool commentGiven = false;
    std::int16_t laps = 0;
    std::int16_t angle = 0;
    std::string comment; // as typed
};

// vt_build in the folder vt_conv was started from (programPath, as started),
// when it was started by a path and vt_build is there; else vt_build as the
// shell finds it.
std::string BuilderBeside(const std::string& programPath);

// The vt_build command that makes the track this run was making; a
// placeholder stands for each answer not given yet.
std::string RemakeLine(const RemakeCommand& command);
