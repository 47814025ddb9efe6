// SPDX-License-Identifier: GPL-2.0-or-later
// Conversion control: the argument check, the questions at their moments, and
// the conversion sequence run once with the placement clicked in the window.
#pragma once

#include "placement/placement.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The command line: vt_conv [--threshold[=PERCENT]] [--invert] PICTURE.
struct ConversionArguments {
    std::string program; // as started, for the vt_build beside it
    std::optional<int> threshold;
    bool invert = false;
    std::optional<std::string> picture; // none: the usage is shown
};

// Answers --help or --version, when the first argument is one, on standard
// output and ends the run with status 0; refuses a bad threshold, or an
// option given twice, with one line and status 64; needs no terminal. The
// first argument that is neither --threshold nor --invert is the picture.
ConversionArguments ReadConversionArguments(int argc, char** argv);

// The placement of the track a run would replace, to show as a guide: true
// only when trackPath is a regular file that is a sound track (the checks of
// vt_inspect) made for a picture of this size. Anything else gives no guide,
// and the file is only read.
bool ReadLastPlacement(const std::string& trackPath, std::int32_t width, std::int32_t height,
                       PlacementGuide& guide);

// Starts the console on the process's terminal: the usage text and every
// question go to it. A process without a terminal ends with status 69.
void StartConsole();

// Runs the conversion the command line asks for on the started console.
void RunConversion(const ConversionArguments& arguments);

// The track's name is also its calculator variable's name, byte for byte.
// When the calculator could not type that name, a note that says why and what
// to answer instead; empty for a name it can type.
std::string CalculatorNameNote(std::string_view trackName);
