// SPDX-License-Identifier: GPL-2.0-or-later
// The parts of the SDL window that differ between platforms, one file a
// platform, chosen at link time: window_sdl_x11.cpp (the X display on Linux)
// and window_sdl_windows.cpp (SDL's Windows video driver). The window itself
// (window_sdl.cpp) and its drawing are the same everywhere.
#pragma once

#include <string>

// Picks the video driver SDL is to use, unless the environment names one.
void ChooseVideoDriver();
// Starts SDL's video: 0 when it started, as SDL_Init gives it.
int StartVideo();
// SDL's reason why no display could be had, with what the platform knows of
// the display the user meant.
std::string NoDisplayReason(const char* sdlReason);
// The system's error when the process is short of what the display needs
// (descriptors), so that a failed start is put down to that; else 0.
int DisplayResourceShortage();
// Takes over what the display's library would otherwise do on its own when
// the display is lost or refuses a request (end the process past the run's
// clean-up): once the window exists.
void WatchDisplay();
// Whether the window is up, for the watch above: a refusal after it has
// closed is of no consequence.
bool WindowIsUp();

// The file of the strip's font (DejaVu Sans, or the closest the system has);
// false with the reason when none was found.
bool FindWindowFontFile(std::string& path, std::string& reason);
