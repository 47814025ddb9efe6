// SPDX-License-Identifier: GPL-2.0-or-later
// What the SDL window draws over and below the picture, on the display only:
// the placed segments and start, the guide of the last placement, the
// pointer's square, the magnifier, and the status strip with its text. Only
// the SDL window uses it.
#pragma once

#include "base/palette.hpp"
#include "window/window.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The strip below the picture: a fixed height, so that the picture's place in
// the window follows from the window's size alone; and a width the window
// keeps at least, so that its text is not cut.
constexpr int kStripHeight = 72;
constexpr int kStripMinWidth = 640;
// The strip's colour, and the window's where the picture does not reach.
constexpr Rgb kStripBackground{0x4A, 0x4A, 0x4A};

struct Surface;

// A text drawn in a colour, kept while the font is open.
struct RenderedText {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
};

// The window's font, and its texts drawn so far; the window closes it.
struct WindowFont {
    TTF_Font* font = nullptr;
    bool ttfStarted = false;
    std::map<std::string, RenderedText> rendered; // by colour and text
};

// Where the picture is shown: from the window's top-left corner, shownWidth x
// shownHeight window pixels for width x height picture pixels of the surface.
struct PictureView {
    SDL_Renderer* renderer = nullptr;
    WindowFont* font = nullptr;
    const Surface* surface = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    int shownWidth = 1;
    int shownHeight = 1;
    int windowWidth = 1;
};

// The window pixel where picture pixel (x, y) begins, and the picture pixel
// under window pixel (x, y), clamped to the picture.
int WindowXOf(const PictureView& view, std::int64_t x);
int WindowYOf(const PictureView& view, std::int64_t y);
std::int32_t PictureXAt(const PictureView& view, int x);
std::int32_t PictureYAt(const PictureView& view, int y);

// The magnifier is shown where the picture is shown below twice its size.
bool NeedsMagnifier(const PictureView& view);

// The text's font (DejaVu Sans, which the package depends on, or the closest
// font the system has); false with the reason. The
// window works without it, with no text in the strip or at the segments.
bool OpenWindowFont(WindowFont& font, std::string& reason);
void CloseWindowFont(WindowFont& font);

void DrawPlacedMarks(const PictureView& view, const std::vector<PlacedMark>& marks);
void DrawPointerSquare(const PictureView& view, std::int32_t x, std::int32_t y);
// The 8 x 8 square at (x, y) and the pixels around it, enlarged, in the
// corner of the picture away from the pointer.
void DrawMagnifier(const PictureView& view, std::int32_t x, std::int32_t y);
// The step line, the keys and the legend; the guide's entry when one is shown.
void DrawStatusStrip(const PictureView& view, std::string_view step, bool showsGuide);
