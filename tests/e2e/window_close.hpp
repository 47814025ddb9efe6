// SPDX-License-Identifier: GPL-2.0-or-later
// The close request a window manager sends when the user closes a window. Kept
// apart from the other helpers because Xlib's macros clash with GoogleTest's.
#pragma once

#include <string>

// Sends a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW to the window
// on the display named by DISPLAY; false with the reason when it cannot.
bool SendDeleteWindow(unsigned long windowId, std::string& problem);
