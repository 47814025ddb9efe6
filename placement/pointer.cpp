// SPDX-License-Identifier: GPL-2.0-or-later
// The pointer over the surface's window: the mouse driver's five operations,
// worked out from the window's pointer events one event at a time, so that a
// press and a release that arrive together are seen by successive calls.

#include "placement/pointer.hpp"

#include "base/failure.hpp"
#include "base/run_exit.hpp"
#include "base/track_geometry.hpp"
#include "window/window.hpp"

#include <algorithm>

namespace {

// How long a wait for the window's next event lasts at most: a break request
// is shown this soon, at two wake-ups a second while the user thinks.
constexpr int kBreakWatchMs = 500;

std::int16_t ReportedX(const Pointer& pointer) {
    return static_cast<std::int16_t>(std::clamp(pointer.mouseX - kPointerSquareCentre,
                                                std::int32_t{pointer.left},
                                                std::int32_t{pointer.right}));
}

std::int16_t ReportedY(const Pointer& pointer) {
    return static_cast<std::int16_t>(std::clamp(pointer.mouseY - kPointerSquareCentre,
                                                std::int32_t{pointer.top},
                                                std::int32_t{pointer.bottom}));
}

void ShowSquare(Pointer& pointer) {
    SetPointerSquare(*pointer.window, pointer.visible, ReportedX(pointer), ReportedY(pointer));
}

// A limit below 0 (a picture under 8 pixels) would put the square off the
// picture: it is held at 0. Limits given the wrong way round are exchanged.
void SetLimits(std::int16_t& low, std::int16_t& high, std::int16_t first, std::int16_t second) {
    const std::int16_t a = std::max<std::int16_t>(first, 0);
    const std::int16_t b = std::max<std::int16_t>(second, 0);
    low = std::min(a, b);
    high = std::max(a, b);
}

// The user closing the window ends the run as a break request does.
[[noreturn]] void EndOnWindowClosed() {
    ReportLine("the picture's window was closed: no track file was written");
    EndRun(kStatusBreak);
}

void TakeEvent(Pointer& pointer, const WindowEvent& event) {
    switch (event.kind) {
    case WindowEvent::Kind::Close:
        EndOnWindowClosed();
    case WindowEvent::Kind::Motion:
        break;
    case WindowEvent::Kind::Undo:
        pointer.undoKey = true;
        return; // a key carries no position
    case WindowEvent::Kind::ButtonDown:
        pointer.buttons = static_cast<std::uint8_t>(pointer.buttons | event.buttonBit);
        break;
    case WindowEvent::Kind::ButtonUp:
        pointer.buttons = static_cast<std::uint8_t>(pointer.buttons & ~event.buttonBit);
        break;
    }
    pointer.mouseX = event.x;
    pointer.mouseY = event.y;
    if (pointer.visible) {
        ShowSquare(pointer);
    }
}

} // namespace

// The driver's reset: buttons up as far as known, the mouse at the picture's
// centre, limits to the whole picture, the square hidden.
void MouseReset(Pointer& pointer, Window& window, std::int32_t pictureWidth,
                std::int32_t pictureHeight) {
    const std::int32_t width = std::max(pictureWidth, std::int32_t{1});
    const std::int32_t height = std::max(pictureHeight, std::int32_t{1});
    pointer = Pointer{};
    pointer.window = &window;
    pointer.mouseX = width / 2;
    pointer.mouseY = height / 2;
    pointer.right = static_cast<std::int16_t>(std::min(width - 1, std::int32_t{INT16_MAX}));
    pointer.bottom = static_cast<std::int16_t>(std::min(height - 1, std::int32_t{INT16_MAX}));
    ShowSquare(pointer);
}

void MouseCursor(Pointer& pointer, std::uint8_t visible) {
    pointer.visible = visible == 1;
    ShowSquare(pointer);
}

void MousePosition(const Pointer& pointer, std::int16_t& x, std::int16_t& y) {
    x = ReportedX(pointer);
    y = ReportedY(pointer);
}

std::uint8_t MouseButtons(Pointer& pointer) {
    // A break request (Ctrl-C or SIGINT) is not acted on here: while the window
    // is shown the run goes on, and the console acts on it at its next question.
    // A pending event is taken at once either way; only when nothing has
    // changed since the last answer does the call wait for one, so that a
    // caller polling in a loop sleeps while the user thinks. The wait wakes
    // now and then all the same, for the placement to see a break request
    // (which wakes no window) and show it: closing the window is an event,
    // and SIGHUP and SIGTERM end the run from their handlers.
    const bool unchanged = pointer.answered && ButtonCode(pointer.buttons) == pointer.lastCode;
    WindowEvent event;
    if (NextWindowEvent(*pointer.window, unchanged ? kBreakWatchMs : 0, event)) {
        TakeEvent(pointer, event);
    }
    pointer.answered = true;
    pointer.lastCode = ButtonCode(pointer.buttons);
    return pointer.lastCode;
}

bool UndoKeyPressed(Pointer& pointer) {
    const bool pressed = pointer.undoKey;
    pointer.undoKey = false;
    return pressed;
}

void MouseRange(Pointer& pointer, std::int16_t left, std::int16_t top, std::int16_t right,
                std::int16_t bottom) {
    SetLimits(pointer.left, pointer.right, left, right);
    SetLimits(pointer.top, pointer.bottom, top, bottom);
    if (pointer.visible) {
        ShowSquare(pointer);
    }
}

// Only the three buttons the driver reports count: a mouse with more buttons
// sets higher bits, which are left out here rather than given codes of their own.
std::uint8_t ButtonCode(std::uint8_t bits) {
    switch (bits & 0x07) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    case 3:
        return 12;
    case 5:
        return 13;
    case 6:
        return 23;
    default: // 7: all three
        return 123;
    }
}
