// SPDX-License-Identifier: GPL-2.0-or-later
// One run: everything one conversion has, from its terminal to its files.
// Each program's entry point makes one and passes it down (the web page makes
// one for each picture); each stage takes the part it needs. Nothing of a run
// outlives it: its members close themselves, in the reverse of their order
// here, however the run ends.
#pragma once

#include "console/questions.hpp"
#include "conversion/conversion.hpp"
#include "placement/pointer.hpp"
#include "surface/surface.hpp"
#include "window/window.hpp"

struct Run {
    Console console;       // the terminal, when the program asks its questions there
    Window window;         // what shows the surface, when it is shown
    Surface surface;       // the converted picture between the stages
    Pointer pointer;       // the mouse over the window
    Conversion conversion; // the picture's and the track's files, and what passes between stages
};
