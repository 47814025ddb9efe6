// SPDX-License-Identifier: GPL-2.0-or-later
// No window at all, for programs that never show the surface: they link
// neither SDL nor a display library. A window asked for does not come up.

#include "window/window.hpp"

struct WindowState {};

void EndWindowState::operator()(WindowState* state) const {
    delete state;
}

bool CheckWindowDisplay(Window&, std::string& reason, int& sysError) {
    reason = "this program shows no window";
    sysError = 0;
    return false;
}

bool OpenWindow(Window&, const Surface&, std::string_view, std::string& reason, int& sysError) {
    reason = "this program shows no window";
    sysError = 0;
    return false;
}

void SetWindowTitle(Window&, std::string_view) {}

void SetWindowStatus(Window&, std::string_view) {}

void SetPlacedMarks(Window&, const std::vector<PlacedMark>&) {}

void SetPointerSquare(Window&, bool, std::int32_t, std::int32_t) {}

void MarkWindowStale(Window&) {}

// Nothing can ever be clicked: a placement that waits here is told the window closed.
bool NextWindowEvent(Window&, int, WindowEvent& event) {
    event = WindowEvent{WindowEvent::Kind::Close, 0, 0, 0};
    return true;
}

void ShowWindowFor(Window&, int) {}

void CloseWindow(Window&) {}
