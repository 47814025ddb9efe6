// SPDX-License-Identifier: GPL-2.0-or-later
// The window that shows the surface, as the surface needs it: opened on the
// store, told when the store changed, closed. The window layer above it
// (window/window.hpp) defines these, in the implementation each program links,
// so the store names its window without including a layer above it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Creates the window for a picture of this size (not shown yet); false with
// SDL's reason when no real display can be had, and the system's error when
// the cause was one (the process out of descriptors), else 0. Once the window
// exists, losing the display or the window ends the run (status 255).
bool OpenWindow(std::int32_t width, std::int32_t height, std::string_view title,
                std::string& reason, int& sysError);
// The picture in the surface changed; shown at the next event wait.
void MarkWindowStale();
void CloseWindow();
