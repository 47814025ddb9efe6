// SPDX-License-Identifier: GPL-2.0-or-later
// What the Windows console registers with the run's exit path: its modes.
#pragma once

#include <windows.h>

// The console's input and output handles, and the modes they had before the
// console took them over.
void RememberConsoleModes(HANDLE input, DWORD inputMode, HANDLE output, DWORD outputMode);
// True once a break was asked for by the console's Ctrl-Break (or, in a
// program whose console takes Ctrl-C as a key, by a Ctrl-C the system sent).
bool ConsoleBreakArrived();
// An event set when such a break arrives, for waits to watch; null before
// the handlers are installed.
HANDLE ConsoleBreakEvent();
