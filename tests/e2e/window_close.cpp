// SPDX-License-Identifier: GPL-2.0-or-later
// Closing a window without a window manager: SDL turns WM_DELETE_WINDOW into
// its window-close event, while destroying or killing the window would not.

#include "tests/e2e/window_close.hpp"

#include <X11/Xlib.h>

bool SendDeleteWindow(unsigned long windowId, std::string& problem) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        problem = "cannot open the display";
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowId;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, windowId, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    if (sent == 0) {
        problem = "XSendEvent failed";
        return false;
    }
    return true;
}
