// SPDX-License-Identifier: GPL-2.0-or-later
// What the POSIX console registers with the run's exit path: its terminal.
#pragma once

#include <termios.h>

// The terminal that was put into raw mode: the settings it had before, which
// the run's end puts back, and its raw ones.
void RememberTerminal(int fd, const termios& saved, const termios& raw);
// Gives the remembered terminal the settings it had before (for a stop, when
// the shell takes it back) or its raw ones again (going on after the stop);
// nothing when none is remembered. Async-signal-safe.
void SetRememberedTerminalModes(bool raw);
