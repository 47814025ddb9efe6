// SPDX-License-Identifier: GPL-2.0-or-later
// The one conversion sequence: the steps that make a track file from a checked
// picture, a placement and the answers, in their one order. Every program that
// makes tracks calls it, and so do the benchmark and the tests; what differs
// between them is only where the placement and the answers come from.
#pragma once

#include "conversion/conversion.hpp"
#include "conversion/run.hpp"

#include <string>

// The end of the note on a picture of more than two colours, for a program
// that takes --threshold.
constexpr const char* kThresholdAdvice = ", or convert it with --threshold";

// Refuses the run's picture when it cannot be read (status 65); on return
// the conversion's format is read.
void RefuseUnconvertiblePicture(Run& run);

// Where the track file goes: the path given, else <trackName>.89s.
std::string TrackPathOf(const Conversion& conversion);

// Whether writing the track would replace the picture's own file (under its
// own name, a link or another name of it): the drawing itself would be lost.
bool TrackWouldReplacePicture(const Conversion& conversion);

// Runs the conversion's steps from where it stands, in their one order, and
// stops before the first step whose input is not given yet: the name (once
// the picture is on the surface and its track is known to fit the format),
// the placement (once the picture is shown) or the answers (once the stream
// is written and the window closed). At the end the track file is in place.
// A conversion may also begin at a later step when what the earlier ones make
// (the picture on the surface, its size) is given.
void ContinueConversion(Run& run);
