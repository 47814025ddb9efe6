// SPDX-License-Identifier: GPL-2.0-or-later
// The window that shows the surface, as the surface needs it: opened on the
// store, told when the store changed, closed. The window layer above it
// (window/window.hpp) defines these, in the implementation each program links,
// so the store names its window without including a layer above it.
#pragma once

#include <string>
#include <string_view>

struct Surface;
// The window layer's own, each implementation with its state.
struct Window;

// Creates the window that shows the surface (not shown yet); false with
// SDL's reason when no real display can be had, and the system's error when
// the cause was one (the process out of descriptors), else 0. Once the window
// exists, losing the display or the window ends the run (status 255).
bool OpenWindow(Window& window, const Surface& surface, std::string_view title, std::string& reason,
                int& sysError);
// The picture in the surface changed; shown at the next event wait.
void MarkWindowStale(Window& window);
void CloseWindow(Window& window);
