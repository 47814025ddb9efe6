// SPDX-License-Identifier: GPL-2.0-or-later
// Conversion control: the argument check, the questions at their moments, and
// the conversion sequence run once with the placement clicked in the window.
#pragma once

// Starts the console on the process's terminal: the usage text and every
// question go to it. A process without a terminal ends with status 69.
void StartConsole();

// Runs the conversion the command line asks for on the started console, and
// ends the run.
[[noreturn]] void RunConversion(int argc, char** argv);
