// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL window's Linux side: the X display (or Wayland, where there is one),
// Xlib's error handlers, and the font found through fontconfig.

#include "window/window_sdl_platform.hpp"

#include "base/escape.hpp"
#include "base/report.hpp"
#include "base/run_exit.hpp"
#include "base/status.hpp"

#include <SDL.h>
#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Descriptors the display takes: the libraries SDL loads, the X connections.
// Fewer free than this and a failed start is put down to the shortage.
constexpr int kDescriptorsForTheDisplay = 8;

// The display gone (the X server ended, the connection killed): nothing more
// can be shown or clicked. Xlib exits when this returns, so it never does.
int OnDisplayLost(Display*) {
    const char* display = std::getenv("DISPLAY");
    ReportLine("lost the connection to the X display" +
               (display != nullptr ? " " + Quoted(display) : std::string()) +
               ": no track file was written");
    EndProcessNow(kStatusBreak);
}

// A request the display refused, which Xlib's own handler would end the
// process on. While the window is there, a window or drawable that no longer
// exists means it was taken away (destroyed by another program): the run ends
// as when it is closed. After it has closed, a late refusal about it (a
// wake-up sent to it on its way out) is of no consequence.
int OnDisplayError(Display* display, XErrorEvent* error) {
    if (!WindowIsUp()) {
        return 0;
    }
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        ReportLine("the picture's window was lost: no track file was written");
        EndProcessNow(kStatusBreak);
    }
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    ReportLine("the X display refused a request of the picture's window (" + std::string(text) +
               "): no track file was written");
    EndProcessNow(kStatusBreak);
}

} // namespace

// Only a real display will do: SDL otherwise falls back to an invisible
// window that could never be clicked. A driver named in the environment (as
// tests do) is left alone.
void ChooseVideoDriver() {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) {
        return;
    }
    // Wayland is asked for only where there is one: its library otherwise
    // prints into the user's terminal.
    SDL_SetHint(SDL_HINT_VIDEODRIVER,
                std::getenv("WAYLAND_DISPLAY") != nullptr ? "x11,wayland" : "x11");
}

// SDL opens an X input method as it starts, and Xlib's reads the compose
// table of the user's locale for it: some 15 ms under a UTF-8 locale. This
// window takes no text, so the input method is given an empty table instead;
// the environment is put back as it was once SDL is up, and the locale is
// never touched.
int StartVideo() {
    const char* given = std::getenv("XCOMPOSEFILE");
    const std::string saved = given != nullptr ? given : "";
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    const int started = SDL_Init(SDL_INIT_VIDEO);
    if (given != nullptr) {
        setenv("XCOMPOSEFILE", saved.c_str(), 1);
    } else {
        unsetenv("XCOMPOSEFILE");
    }
    return started;
}

std::string NoDisplayReason(const char* sdlReason) {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        return std::string(sdlReason) + " (is the X display " + Quoted(display) + " running?)";
    }
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) {
        return std::string(sdlReason) +
               " (the Wayland display could not be reached and DISPLAY is not set)";
    }
    return std::string(sdlReason) + " (DISPLAY is not set)";
}

int DisplayResourceShortage() {
    int taken[kDescriptorsForTheDisplay];
    int count = 0;
    int error = 0;
    while (count < kDescriptorsForTheDisplay) {
        taken[count] = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (taken[count] < 0) {
            error = errno;
            break;
        }
        ++count;
    }
    while (count > 0) {
        close(taken[--count]);
    }
    return error == EMFILE || error == ENFILE ? error : 0;
}

// Xlib's own handlers print and exit, past the run's clean-up.
void WatchDisplay() {
    XSetIOErrorHandler(OnDisplayLost);
    XSetErrorHandler(OnDisplayError);
}

bool FindWindowFontFile(std::string& path, std::string& reason) {
    if (!FcInit()) {
        reason = "fontconfig could not start";
        return false;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    path.clear();
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        path = reinterpret_cast<const char*>(file);
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    // Only the font's file is needed: fontconfig is done with at once, so
    // that a run ending with the window still up leaves nothing of it behind.
    FcFini();
    if (path.empty()) {
        reason = "fontconfig found no font (install fonts-dejavu-core)";
        return false;
    }
    return true;
}
