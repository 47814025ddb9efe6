// SPDX-License-Identifier: GPL-2.0-or-later
// vt_build's run: the conversion of one picture with the placement and the
// answers taken from the command line and an earlier track.
#pragma once

#include "builder/build_options.hpp"
#include "conversion/run.hpp"

// What a refusal of a field taken from the --like track says to give anew,
// behind "; ".
constexpr const char* kGiveComment = "give --comment";
constexpr const char* kGiveName = "give --name";
constexpr const char* kGiveFileName = "give -o or --name"; // the name would name no file
constexpr const char* kGiveStart = "give it anew with --start";
constexpr const char* kGiveSegments = "give them anew with --segments";

// Checks the picture, takes the fields from the options over the --like
// track's, refuses a position outside the picture, runs the one conversion
// sequence without a window, in the run given.
void RunBuild(Run& run, const BuildOptions& options);
