// SPDX-License-Identifier: GPL-2.0-or-later
// Conversion control: the conversion sequence run once with the placement
// clicked in the window, and the questions asked at their moments.
#pragma once

#include "control/arguments.hpp"
#include "conversion/run.hpp"

// Starts the run's console on the process's terminal: the usage text and
// every question go to it. A process without a terminal ends with status 69.
void StartConsole(Console& console);

// Runs the conversion the command line asks for, on the run's started console.
void RunConversion(Run& run, const ConversionArguments& arguments);
