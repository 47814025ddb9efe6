// SPDX-License-Identifier: GPL-2.0-or-later
// What the POSIX console registers with the run's exit path: its terminal.
#pragma once

#include <termios.h>

// The terminal that was put into raw mode, and the settings it had before.
void RememberTerminal(int fd, const termios& saved);
