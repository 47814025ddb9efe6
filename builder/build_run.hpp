// SPDX-License-Identifier: GPL-2.0-or-later
// vt_build's run: the conversion of one picture with the placement and the
// answers taken from the command line and an earlier track.
#pragma once

#include "builder/build_options.hpp"

// Checks the picture, takes the fields from the options over the --like
// track's, refuses a position outside the picture, runs the one conversion
// sequence without a window.
void RunBuild(const BuildOptions& options);
