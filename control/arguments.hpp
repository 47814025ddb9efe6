// SPDX-License-Identifier: GPL-2.0-or-later
// vt_conv's command line: its options, the usage text, --help and --version.
#pragma once

#include <optional>
#include <string>

// The command line: vt_conv [--threshold[=PERCENT]] [--invert] PICTURE.
struct ConversionArguments {
    std::string program; // as started, for the vt_build beside it
    std::optional<int> threshold;
    bool invert = false;
    std::optional<std::string> picture; // none: the usage is shown
};

// The converter's usage line, and what it reads now: shown on the console
// when no picture is given or the picture cannot be opened.
extern const char* const kUsageText;

// Answers --help or --version, when the first argument is one, on standard
// output and ends the run with status 0; refuses a bad threshold, or an
// option given twice, with one line and status 64; needs no terminal. The
// first argument that is neither --threshold nor --invert is the picture.
ConversionArguments ReadConversionArguments(int argc, char** argv);
