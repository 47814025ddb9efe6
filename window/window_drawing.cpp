// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing over and below the picture in the SDL window: marks, guide, pointer,
// magnifier and the status strip, in the colouring vt_inspect's pictures use.

#include "window/window_drawing.hpp"

#include "base/track_colours.hpp"
#include "base/track_geometry.hpp"
#include "surface/surface.hpp"
#include "window/window_sdl_platform.hpp"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kFontPixels = 14;
constexpr int kStripPadding = 5;
constexpr int kStripLineStep = 22;
constexpr Rgb kStripText{0xF0, 0xF0, 0xF0};
constexpr Rgb kPlainWhite{0xFF, 0xFF, 0xFF};
constexpr Rgb kPlainBlack{0x00, 0x00, 0x00};
constexpr Uint8 kGuideAlpha = 110; // the last placement shows faintly
constexpr int kEndMarkSize = 5;    // window pixels of a segment end's dot
// Every mark is ringed by a light ring and a dark ring outside it: on either
// colour of the picture one of the two stands out, and with it the mark.
constexpr Rgb kHaloLight = kPlainWhite;
constexpr Rgb kHaloDark = kPlainBlack;
// The least side of the pointer's square and the start marker in window
// pixels, however small the picture is shown; odd, so that each has a middle.
constexpr int kLeastMarkSide = 9;
constexpr int kCrossArm = 3;

// The magnifier: the square and 28 picture pixels around it (64 x 64 in
// all), each a whole number of window pixels, in the corner of the picture
// away from the pointer.
constexpr int kMagnifiedAround = 28;
constexpr int kMagnifiedCells = kPointerSquareSize + 2 * kMagnifiedAround;
constexpr int kMagnifiedCellMost = 4;
constexpr int kMagnifiedCellLeast = 2;
constexpr int kMagnifierMargin = 8;
// Its frame in the strip's grey: part of the window, not of the track, and
// no colour the legend gives a meaning to.
constexpr int kMagnifierFrame = 3;

void SetColour(const PictureView& view, Rgb colour, Uint8 alpha = 0xFF) {
    SDL_SetRenderDrawBlendMode(view.renderer,
                               alpha == 0xFF ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(view.renderer, colour.red, colour.green, colour.blue, alpha);
}

void FillBox(const PictureView& view, int x, int y, int w, int h) {
    const SDL_Rect box{x, y, w, h};
    SDL_RenderFillRect(view.renderer, &box);
}

void OutlineBox(const PictureView& view, int x, int y, int w, int h) {
    const SDL_Rect box{x, y, w, h};
    SDL_RenderDrawRect(view.renderer, &box);
}

// The texture of a text in a colour, made once and kept while the font is open.
const RenderedText* TextOf(const PictureView& view, std::string_view text, Rgb colour) {
    WindowFont& font = *view.font;
    if (font.font == nullptr || text.empty()) {
        return nullptr;
    }
    std::string key = std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
                      std::to_string(colour.blue) + ":";
    key += text;
    const auto found = font.rendered.find(key);
    if (found != font.rendered.end()) {
        return &found->second;
    }
    const std::string terminated(text);
    SDL_Surface* surface = TTF_RenderUTF8_Blended(
        font.font, terminated.c_str(), SDL_Color{colour.red, colour.green, colour.blue, 0xFF});
    if (surface == nullptr) {
        return nullptr;
    }
    RenderedText made;
    made.texture = SDL_CreateTextureFromSurface(view.renderer, surface);
    made.width = surface->w;
    made.height = surface->h;
    SDL_FreeSurface(surface);
    if (made.texture == nullptr) {
        return nullptr;
    }
    return &font.rendered.emplace(key, made).first->second;
}

// Draws a text with its top-left corner at (x, y); gives its width.
int DrawText(const PictureView& view, std::string_view text, int x, int y, Rgb colour,
             Uint8 alpha = 0xFF) {
    const RenderedText* shown = TextOf(view, text, colour);
    if (shown == nullptr) {
        return 0;
    }
    SDL_SetTextureAlphaMod(shown->texture, alpha);
    const SDL_Rect where{x, y, shown->width, shown->height};
    SDL_RenderCopy(view.renderer, shown->texture, nullptr, &where);
    return shown->width;
}

// The window pixel at the middle of picture pixel (x, y).
SDL_Point MiddleOf(const PictureView& view, std::int64_t x, std::int64_t y) {
    return SDL_Point{(WindowXOf(view, x) + WindowXOf(view, x + 1)) / 2,
                     (WindowYOf(view, y) + WindowYOf(view, y + 1)) / 2};
}

// The clicked centre of a stored position: 4 right of and below it.
SDL_Point CentreOf(const PictureView& view, std::int32_t x, std::int32_t y) {
    return MiddleOf(view, std::int64_t{x} + kPointerSquareCentre,
                    std::int64_t{y} + kPointerSquareCentre);
}

// A band of 2 * half + 1 window pixels across the line, made of lines side
// by side that never cover a pixel twice, so that a faint band is evenly faint.
void Band(const PictureView& view, SDL_Point a, SDL_Point b, int half) {
    const bool flat = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
    for (int d = -half; d <= half; ++d) {
        const int dx = flat ? 0 : d;
        const int dy = flat ? d : 0;
        SDL_RenderDrawLine(view.renderer, a.x + dx, a.y + dy, b.x + dx, b.y + dy);
    }
}

// A line in its colour inside the two rings.
void HaloLine(const PictureView& view, SDL_Point a, SDL_Point b, int half, Rgb colour,
              Uint8 alpha) {
    SetColour(view, kHaloDark, alpha);
    Band(view, a, b, half + 2);
    SetColour(view, kHaloLight, alpha);
    Band(view, a, b, half + 1);
    SetColour(view, colour, alpha);
    Band(view, a, b, half);
}

// A filled box in its colour inside the two rings.
void HaloBox(const PictureView& view, SDL_Rect box, Rgb colour, Uint8 alpha) {
    SetColour(view, kHaloDark, alpha);
    FillBox(view, box.x - 2, box.y - 2, box.w + 4, box.h + 4);
    SetColour(view, kHaloLight, alpha);
    FillBox(view, box.x - 1, box.y - 1, box.w + 2, box.h + 2);
    SetColour(view, colour, alpha);
    FillBox(view, box.x, box.y, box.w, box.h);
}

void EndDot(const PictureView& view, SDL_Point at, Rgb colour, Uint8 alpha) {
    HaloBox(view,
            SDL_Rect{at.x - kEndMarkSize / 2, at.y - kEndMarkSize / 2, kEndMarkSize, kEndMarkSize},
            colour, alpha);
}

// The window box of the 8 x 8 square at stored position (x, y): where the
// picture is shown small, a box of the least side around its centre.
SDL_Rect SquareBox(const PictureView& view, std::int32_t x, std::int32_t y) {
    SDL_Rect box{WindowXOf(view, x), WindowYOf(view, y), 0, 0};
    box.w = WindowXOf(view, std::int64_t{x} + kPointerSquareSize) - box.x;
    box.h = WindowYOf(view, std::int64_t{y} + kPointerSquareSize) - box.y;
    const SDL_Point centre = CentreOf(view, x, y);
    if (box.w < kLeastMarkSide) {
        box.x = centre.x - kLeastMarkSide / 2;
        box.w = kLeastMarkSide;
    }
    if (box.h < kLeastMarkSide) {
        box.y = centre.y - kLeastMarkSide / 2;
        box.h = kLeastMarkSide;
    }
    return box;
}

// A light cross with a dark edge, so that it shows on either colour.
void CentreCross(const PictureView& view, SDL_Point at, int arm) {
    SetColour(view, kHaloDark);
    FillBox(view, at.x - arm - 1, at.y - 1, 2 * arm + 3, 3);
    FillBox(view, at.x - 1, at.y - arm - 1, 3, 2 * arm + 3);
    SetColour(view, kHaloLight);
    FillBox(view, at.x - arm, at.y, 2 * arm + 1, 1);
    FillBox(view, at.x, at.y - arm, 1, 2 * arm + 1);
}

// The pointer's square: a white outline between two black ones, never filled
// (unlike the start marker), with the cross at its centre.
void SquareOutline(const PictureView& view, SDL_Rect box, SDL_Point centre) {
    SetColour(view, kPlainBlack);
    OutlineBox(view, box.x - 1, box.y - 1, box.w + 2, box.h + 2);
    OutlineBox(view, box.x + 1, box.y + 1, box.w - 2, box.h - 2);
    SetColour(view, kPlainWhite);
    OutlineBox(view, box.x, box.y, box.w, box.h);
    CentreCross(view, centre, kCrossArm);
}

// Dark or light letters, whichever stands out on the colour.
Rgb TextOn(Rgb colour) {
    const std::uint32_t luma =
        (kRedWeight * colour.red + kGreenWeight * colour.green + kBlueWeight * colour.blue) /
        kLuminanceScale;
    return luma >= 100 ? kPlainBlack : kPlainWhite;
}

// The segment's number beside its first end, on a patch of its colour (the
// guide's on a light patch edged in its colour), ringed like the marks, so
// that it reads on both colours of the picture.
void SegmentNumber(const PictureView& view, int segment, SDL_Point at, Rgb colour, bool guide) {
    const std::string number = std::to_string(segment);
    const Rgb fill = guide ? kShownCleared : colour;
    const Rgb letters = guide ? kPlainBlack : TextOn(colour);
    const RenderedText* shown = TextOf(view, number, letters);
    if (shown == nullptr) {
        return;
    }
    const int x = at.x + 6;
    const int y = at.y - 6 - shown->height;
    const SDL_Rect patch{x - 3, y, shown->width + 6, shown->height};
    HaloBox(view, patch, fill, 0xFF);
    if (guide) {
        SetColour(view, colour);
        OutlineBox(view, patch.x, patch.y, patch.w, patch.h);
        OutlineBox(view, patch.x + 1, patch.y + 1, patch.w - 2, patch.h - 2);
    }
    DrawText(view, number, x, y, letters);
}

void StartMarker(const PictureView& view, const PlacedMark& mark, Uint8 alpha) {
    const SDL_Rect box = SquareBox(view, mark.x1, mark.y1);
    if (!mark.guide) {
        HaloBox(view, box, kShownStart, alpha);
        return;
    }
    // The guide's start: an empty frame, ringed.
    SetColour(view, kHaloDark, alpha);
    OutlineBox(view, box.x - 2, box.y - 2, box.w + 4, box.h + 4);
    OutlineBox(view, box.x + 2, box.y + 2, box.w - 4, box.h - 4);
    SetColour(view, kHaloLight, alpha);
    OutlineBox(view, box.x - 1, box.y - 1, box.w + 2, box.h + 2);
    SetColour(view, kShownStart, alpha);
    OutlineBox(view, box.x, box.y, box.w, box.h);
    OutlineBox(view, box.x + 1, box.y + 1, box.w - 2, box.h - 2);
}

void DrawMark(const PictureView& view, const PlacedMark& mark) {
    const Uint8 alpha = mark.guide ? kGuideAlpha : 0xFF;
    if (mark.segment == 0) {
        StartMarker(view, mark, alpha);
        return;
    }
    const Rgb colour = kShownSegments[static_cast<std::size_t>(mark.segment - 1)];
    const SDL_Point first = CentreOf(view, mark.x1, mark.y1);
    const SDL_Point second = CentreOf(view, mark.x2, mark.y2);
    if (mark.whole) {
        HaloLine(view, first, second, mark.guide ? 0 : 1, colour, alpha);
    }
    // The fourth segment becomes a wall of the track: its line shows a core
    // in the marked colour.
    if (mark.segment == 4 && mark.whole && !mark.guide) {
        SetColour(view, kShownMarked);
        Band(view, first, second, 0);
    }
    EndDot(view, first, colour, alpha);
    if (mark.whole) {
        EndDot(view, second, colour, alpha);
    }
    SegmentNumber(view, mark.segment, first, colour, mark.guide);
}

// A swatch and its label in the legend; gives the x behind it.
int LegendItem(const PictureView& view, int x, int y, Rgb colour, std::string_view label) {
    SetColour(view, colour);
    FillBox(view, x, y + 3, 12, 12);
    SetColour(view, kPlainWhite);
    OutlineBox(view, x, y + 3, 12, 12);
    return x + 16 + DrawText(view, label, x + 16, y, kStripText) + 14;
}

} // namespace

int WindowXOf(const PictureView& view, std::int64_t x) {
    return static_cast<int>(x * view.shownWidth / std::max<std::int64_t>(view.width, 1));
}

int WindowYOf(const PictureView& view, std::int64_t y) {
    return static_cast<int>(y * view.shownHeight / std::max<std::int64_t>(view.height, 1));
}

std::int32_t PictureXAt(const PictureView& view, int x) {
    const std::int64_t px = std::int64_t{std::max(x, 0)} * view.width / view.shownWidth;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(px, 0, view.width - 1));
}

std::int32_t PictureYAt(const PictureView& view, int y) {
    const std::int64_t py = std::int64_t{std::max(y, 0)} * view.height / view.shownHeight;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(py, 0, view.height - 1));
}

bool NeedsMagnifier(const PictureView& view) {
    return std::int64_t{view.shownWidth} < 2 * std::int64_t{view.width};
}

bool OpenWindowFont(WindowFont& font, std::string& reason) {
    std::string path;
    if (!FindWindowFontFile(path, reason)) {
        return false;
    }
    if (!font.ttfStarted) {
        if (TTF_Init() != 0) {
            reason = TTF_GetError();
            return false;
        }
        font.ttfStarted = true;
    }
    font.font = TTF_OpenFont(path.c_str(), kFontPixels);
    if (font.font == nullptr) {
        reason = "cannot open the font \"" + path + "\": " + TTF_GetError();
        return false;
    }
    return true;
}

void CloseWindowFont(WindowFont& font) {
    for (auto& [key, text] : font.rendered) {
        SDL_DestroyTexture(text.texture);
    }
    font.rendered.clear();
    if (font.font != nullptr) {
        TTF_CloseFont(font.font);
        font.font = nullptr;
    }
    if (font.ttfStarted) {
        TTF_Quit();
        font.ttfStarted = false;
    }
}

void DrawPlacedMarks(const PictureView& view, const std::vector<PlacedMark>& marks) {
    // The guide first, under what is placed now.
    for (const PlacedMark& mark : marks) {
        if (mark.guide) {
            DrawMark(view, mark);
        }
    }
    for (const PlacedMark& mark : marks) {
        if (!mark.guide) {
            DrawMark(view, mark);
        }
    }
}

void DrawPointerSquare(const PictureView& view, std::int32_t x, std::int32_t y) {
    SquareOutline(view, SquareBox(view, x, y), CentreOf(view, x, y));
}

void DrawMagnifier(const PictureView& view, std::int32_t x, std::int32_t y) {
    // As large as a whole zoom lets it be while it takes at most half of the
    // picture's shorter side, so that the corner away from the pointer is
    // always clear of it.
    const int room = std::min(view.shownWidth, view.shownHeight) / 2 - 2 * kMagnifierMargin;
    const int cell = std::clamp(room / kMagnifiedCells, kMagnifiedCellLeast, kMagnifiedCellMost);
    const int side = kMagnifiedCells * cell;
    const SDL_Point pointer = CentreOf(view, x, y);
    const int left = pointer.x < view.shownWidth / 2 ? view.shownWidth - kMagnifierMargin - side
                                                     : kMagnifierMargin;
    const int top = pointer.y < view.shownHeight / 2 ? view.shownHeight - kMagnifierMargin - side
                                                     : kMagnifierMargin;
    // The cells of each colour in one call each.
    std::vector<SDL_Rect> marked;
    std::vector<SDL_Rect> cleared;
    marked.reserve(kMagnifiedCells * kMagnifiedCells);
    cleared.reserve(kMagnifiedCells * kMagnifiedCells);
    for (int row = 0; row < kMagnifiedCells; ++row) {
        for (int column = 0; column < kMagnifiedCells; ++column) {
            const std::uint8_t pixel =
                GetPixel(*view.surface, x - kMagnifiedAround + column, y - kMagnifiedAround + row);
            (pixel == MarkColour ? marked : cleared)
                .push_back(SDL_Rect{left + column * cell, top + row * cell, cell, cell});
        }
    }
    SetColour(view, kShownMarked);
    SDL_RenderFillRects(view.renderer, marked.data(), static_cast<int>(marked.size()));
    SetColour(view, kShownCleared);
    SDL_RenderFillRects(view.renderer, cleared.data(), static_cast<int>(cleared.size()));
    SetColour(view, kStripBackground);
    for (int ring = 1; ring <= kMagnifierFrame; ++ring) {
        OutlineBox(view, left - ring, top - ring, side + 2 * ring, side + 2 * ring);
    }
    SetColour(view, kPlainBlack);
    OutlineBox(view, left - kMagnifierFrame - 1, top - kMagnifierFrame - 1,
               side + 2 * kMagnifierFrame + 2, side + 2 * kMagnifierFrame + 2);
    // The pointer's square inside it, drawn as over the picture.
    const SDL_Rect square{left + kMagnifiedAround * cell, top + kMagnifiedAround * cell,
                          kPointerSquareSize * cell, kPointerSquareSize * cell};
    SquareOutline(view, square,
                  SDL_Point{square.x + kPointerSquareCentre * cell + cell / 2,
                            square.y + kPointerSquareCentre * cell + cell / 2});
}

void DrawStatusStrip(const PictureView& view, std::string_view step, bool showsGuide) {
    const int top = view.shownHeight;
    SetColour(view, kStripBackground);
    FillBox(view, 0, top, view.windowWidth, kStripHeight);
    const int x = kStripPadding + 2;
    int y = top + kStripPadding;
    const int stepEnd = x + DrawText(view, step, x, y, kPlainWhite);
    y += kStripLineStep;
    const int keysEnd =
        x +
        DrawText(view,
                 "Backspace or right-click: undo the last point    Arrow keys: move by one pixel",
                 x, y, kStripText);
    y += kStripLineStep;
    int at = LegendItem(view, x, y, kShownMarked, "marked (the track's colour)");
    at = LegendItem(view, at, y, kShownCleared, "cleared");
    for (std::size_t i = 0; i < kShownSegments.size(); ++i) {
        at = LegendItem(view, at, y, kShownSegments[i], "segment " + std::to_string(i + 1)) - 8;
    }
    at = LegendItem(view, at + 8, y, kShownStart, "start");
    if (!showsGuide) {
        return;
    }
    // The guide's entry after the others where the window is wide enough,
    // else at the right end of the first line with room for it.
    constexpr std::string_view kGuideLabel = "faint: your last track";
    const RenderedText* label = TextOf(view, kGuideLabel, kStripText);
    const int width = 16 + (label != nullptr ? label->width : 0);
    const int right = view.windowWidth - kStripPadding - 2;
    int guideX = at;
    int guideY = y;
    if (at + width > right) {
        guideX = right - width;
        guideY =
            keysEnd + 14 <= guideX ? top + kStripPadding + kStripLineStep : top + kStripPadding;
        if (guideY == top + kStripPadding && stepEnd + 14 > guideX) {
            return;
        }
    }
    // Its swatch: a piece of faint line, as the guide is drawn.
    SetColour(view, kStripText);
    OutlineBox(view, guideX, guideY + 3, 12, 12);
    SetColour(view, kShownCleared, kGuideAlpha);
    FillBox(view, guideX + 1, guideY + 4, 10, 10);
    SetColour(view, kShownSegments[0], kGuideAlpha);
    FillBox(view, guideX + 1, guideY + 8, 10, 2);
    DrawText(view, kGuideLabel, guideX + 16, guideY, kStripText);
}
