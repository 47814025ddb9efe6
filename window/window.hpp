// SPDX-License-Identifier: GPL-2.0-or-later
// The window that shows the surface, and the pointer events it receives. Three
// implementations share these functions, one linked into each program: SDL2
// for vt_conv, a headless one for tests that plays a scripted list of events,
// and none for the programs that show nothing.
#pragma once

#include "surface/surface_window.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct WindowEvent {
    // Undo: the key that takes back the last placed point (Backspace).
    enum class Kind { Motion, ButtonDown, ButtonUp, Close, Undo };
    Kind kind = Kind::Motion;
    // Picture pixel under the mouse, clamped to the picture.
    std::int32_t x = 0;
    std::int32_t y = 0;
    // For ButtonDown and ButtonUp: 1 left, 2 right, 4 middle (the mouse driver's bits).
    std::uint8_t buttonBit = 0;
};

// What the window draws over the picture, on the display only, never into
// the surface: the points and segments placed so far, the last placement as
// a guide, and the pointer's square.
struct PlacedMark {
    std::int32_t x1, y1, x2, y2; // stored positions; a single point has x1 == x2 and y1 == y2
    int segment = 0;             // 1 to 4; 0 for the start point
    bool whole = false;          // both ends of the segment are placed
    bool guide = false;          // from the last placement: shown faintly, as a guide only
};

// What each implementation keeps of its window, defined in its own file, and
// how it gives that back: the SDL window closes itself first.
struct WindowState;
struct EndWindowState {
    void operator()(WindowState* state) const;
};

// The run's window: nothing until it is opened (or, for tests, scripted),
// and closed with the run however the run ends.
struct Window {
    std::unique_ptr<WindowState, EndWindowState> state;
};

// Whether the window's display can be reached: a connection opened and
// closed again, nothing shown. False with the reason as OpenWindow gives it.
bool CheckWindowDisplay(Window& window, std::string& reason, int& sysError);
// Shows the text after the title given to OpenWindow, as
// "vt_conv: oval.bmp - click 3 of 9: segment 2, first end".
void SetWindowTitle(Window& window, std::string_view text);
// The step line of the window's status strip, as "Click 3 of 9: segment 2,
// first end"; the strip also shows the keys and the colours' legend.
void SetWindowStatus(Window& window, std::string_view step);
void SetPlacedMarks(Window& window, const std::vector<PlacedMark>& marks);
// The pointer's 8 x 8 square with its top-left corner at (x, y), picture pixels.
void SetPointerSquare(Window& window, bool visible, std::int32_t x, std::int32_t y);
// A wait with no time-out: until the next event, without waking up meanwhile.
constexpr int kWaitForEvent = -1;
// Shows the window if hidden, repaints what is stale, and takes the next
// pointer event; waits up to timeoutMs for one (kWaitForEvent: as long as it
// takes, 0: not at all). False when none came.
bool NextWindowEvent(Window& window, int timeoutMs, WindowEvent& event);
// Keeps the window shown, as it is, for this long; events meanwhile are dropped.
void ShowWindowFor(Window& window, int ms);
