// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing over and below the picture in the SDL window: marks, guide, pointer,
// magnifier and the status strip, in the colouring vt_inspect's pictures use.

#include "surface/window_drawing.hpp"

#include "base/track_colours.hpp"
#include "base/track_geometry.hpp"
#include "surface/line_walk.hpp"
#include "surface/surface.hpp"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>

namespace {

// Scales positions given in picture pixels to the window through the sizes in PictureView, then
// paints them with SDL's renderer over the picture and in the strip beneath it. Shapes take
// whatever colour SetColour last left on the renderer, while texts come from a cache of textures
// shared by the drawing functions. OpenWindowFont has to succeed before texts appear; without a
// font the shapes are still drawn and the texts are skipped. CloseWindowFont empties the cache and
// closes the font.
constexpr int kFontPixels = 14;
constexpr int kStripPadding = 5;
constexpr int kStripLineStep = 22;
constexpr Rgb kStripText{0xF0, 0xF0, 0xF0};
constexpr Rgb kPlainWhite{0xFF, 0xFF, 0xFF};
constexpr Rgb kPlainBlack{0x00, 0x00, 0x00};
constexpr Uint8 kGuideAlpha = 110; // the last placement shows faintly
constexpr int kEndMarkSize = 5;    // window pixels of a segment end's dot
constexpr int kCrossArm = 2;

// The magnifier: the square and 8 picture pixels around it, each this many
// window pixels, a little beside the pointer.
constexpr int kMagnifiedAround = 8;
constexpr int kMagnifiedCell = 6;
constexpr int kMagnifierGap = 16;

// A plain handle that frees nothing itself, so it can be copied into the cache; CloseWindowFont
// destroys the texture.
struct RenderedText {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
};

struct WindowFont {
    TTF_Font* font = nullptr;
    // Kept apart from font because SDL_ttf can be running with no font open, after TTF_OpenFont
    // has failed; TTF_Quit is still owed then.
    bool ttfStarted = false;
    std::map<std::string, RenderedText> rendered; // by colour and text
};

// One for the whole program. The cache key names no renderer, so the textures of one renderer must
// be cleared by CloseWindowFont before another is drawn with.
WindowFont TheFont;

// The colour and blend mode stay on the renderer until the next call, so callers set them before
// each group of boxes or lines. Blending is on only for a translucent colour, since without it SDL
// would ignore the alpha. Texts are not affected: they carry their own colour.
void SetColour(const PictureView& view, Rgb colour, Uint8 alpha = 0xFF) {
    SDL_SetRenderDrawBlendMode(view.renderer,
                               alpha == 0xFF ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(view.renderer, colour.red, colour.green, colour.blue, alpha);
}

void FillBox(const PictureView& view, int x, int y, int w, int h) {
    const SDL_Rect box{x, y, w, h};
    SDL_RenderFillRect(view.renderer, &box);
}

// The outline lies within the w by h box, so a frame around an area must start one pixel before it
// and be two larger each way.
void OutlineBox(const PictureView& view, int x, int y, int w, int h) {
    const SDL_Rect box{x, y, w, h};
    SDL_RenderDrawRect(view.renderer, &box);
}

// The texture of a text in a colour, made once and kept while the font is open.
const RenderedText* TextOf(const PictureView& view, std::string_view text, Rgb colour) {
    if (TheFont.font == nullptr || text.empty()) {
        return nullptr;
    }
    // The colour is part of the key because it is baked into the texture: the digit 4 in pure red
    // is kept under "255,0,0:4". The alpha is left out, as DrawText applies it on each draw.
    std::string key = std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
                      std::to_string(colour.blue) + ":";
    key += text;
    const auto found = TheFont.rendered.find(key);
    if (found != TheFont.rendered.end()) {
        return &found->second;
    }
    // A string_view need not end in a zero byte, which SDL_ttf's C string does.
    const std::string terminated(text);
    SDL_Surface* surface = TTF_RenderUTF8_Blended(
        TheFont.font, terminated.c_str(), SDL_Color{colour.red, colour.green, colour.blue, 0xFF});
    if (surface == nullptr) {
        return nullptr;
    }
    // The size is read before the surface is freed, and the surface is freed whether or not the
    // texture was made. A failure is not cached, so the next draw of this text tries again.
    RenderedText made;
    made.texture = SDL_CreateTextureFromSurface(view.renderer, surface);
    made.width = surface->w;
    made.height = surface->h;
    SDL_FreeSurface(surface);
    if (made.texture == nullptr) {
        return nullptr;
    }
    // A map's entries do not move when others are added, so the pointer stays good until
    // CloseWindowFont clears the cache.
    return &TheFont.rendered.emplace(key, made).first->second;
}

// Draws a text with its top-left corner at (x, y); gives its width.
int DrawText(const PictureView& view, std::string_view text, int x, int y, Rgb colour,
             Uint8 alpha = 0xFF) {
    const RenderedText* shown = TextOf(view, text, colour);
    if (shown == nullptr) {
        return 0;
    }
    // Set on every draw, because a guide mark and a placed mark can share one texture: a faint
    // draw would otherwise leave the next one faint too.
    SDL_SetTextureAlphaMod(shown->texture, alpha);
    const SDL_Rect where{x, y, shown->width, shown->height};
    SDL_RenderCopy(view.renderer, shown->texture, nullptr, &where);
    return shown->width;
}

// The window pixel at the middle of picture pixel (x, y).
SDL_Point MiddleOf(const PictureView& view, std::int64_t x, std::int64_t y) {
    // Halfway between the pixel's left edge and its right neighbour's: with 100 pixels shown 300
    // wide, pixel 10 spans 30 to 33 and gives 31. In a shrunk picture both edges may coincide, and
    // the point is simply that window pixel.
    return SDL_Point{(WindowXOf(view, x) + WindowXOf(view, x + 1)) / 2,
                     (WindowYOf(view, y) + WindowYOf(view, y + 1)) / 2};
}

// The clicked centre of a stored position: 4 right of and below it.
SDL_Point CentreOf(const PictureView& view, std::int32_t x, std::int32_t y) {
    return MiddleOf(view, std::int64_t{x} + kPointerSquareCentre,
                    std::int64_t{y} + kPointerSquareCentre);
}

// A line three window pixels wide, so that it shows on any picture.
void ThickLine(const PictureView& view, SDL_Point a, SDL_Point b) {
    // Nine copies of the line, shifted by -1 to 1 each way, give the thickness at any slope;
    // shifting along one axis alone would leave lines parallel to that axis thin.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            SDL_RenderDrawLine(view.renderer, a.x + dx, a.y + dy, b.x + dx, b.y + dy);
        }
    }
}

void EndDot(const PictureView& view, SDL_Point at) {
    // Half of 5 rounds down to 2, so the dot covers two window pixels on either side of the point.
    FillBox(view, at.x - kEndMarkSize / 2, at.y - kEndMarkSize / 2, kEndMarkSize, kEndMarkSize);
}

// The segment's number beside its first end, on a light patch so that it
// reads on both colours of the picture.
void SegmentNumber(const PictureView& view, int segment, SDL_Point at, Rgb colour, Uint8 alpha) {
    const std::string number = std::to_string(segment);
    const RenderedText* shown = TextOf(view, number, colour);
    if (shown == nullptr) {
        return;
    }
    const int x = at.x + 5;
    const int y = at.y - 5 - shown->height;
    // The patch goes down first, then its border, then the digits, each over the last.
    SetColour(view, kShownCleared, alpha);
    FillBox(view, x - 2, y, shown->width + 4, shown->height);
    SetColour(view, colour, alpha);
    OutlineBox(view, x - 2, y, shown->width + 4, shown->height);
    DrawText(view, number, x, y, colour, alpha);
}

// The fourth segment as the track will hold it: its line's pixels in the
// marked colour, the very pixels the conversion draws.
void FourthSegmentWall(const PictureView& view, const PlacedMark& mark) {
    SetColour(view, kShownMarked);
    WalkLine(mark.x1 + kPointerSquareCentre, mark.y1 + kPointerSquareCentre,
             mark.x2 + kPointerSquareCentre, mark.y2 + kPointerSquareCentre,
             [&view](std::int32_t x, std::int32_t y) {
                 // Pixels off the picture are skipped, as the surface's own Line skips those
                 // outside its store; otherwise they could be painted over the strip.
                 if (x < 0 || y < 0 || x >= view.width || y >= view.height) {
                     return;
                 }
                 // The box runs to where the next pixel starts, so neighbours meet without gaps at
                 // uneven scales: 10 pixels shown 15 wide give pixel 0 one window pixel and pixel
                 // 1 two. The minimum of 1 keeps the line whole in a shrunk picture, where that
                 // difference can be 0.
                 const int left = WindowXOf(view, x);
                 const int top = WindowYOf(view, y);
                 FillBox(view, left, top, std::max(WindowXOf(view, x + 1) - left, 1),
                         std::max(WindowYOf(view, y + 1) - top, 1));
             });
}

void StartMarker(const PictureView& view, const PlacedMark& mark, Uint8 alpha) {
    const int left = WindowXOf(view, mark.x1);
    const int top = WindowYOf(view, mark.y1);
    // At least 6 window pixels a side, so that the marker can still be found in a much reduced
    // picture.
    const int w = std::max(WindowXOf(view, std::int64_t{mark.x1} + kPointerSquareSize) - left, 6);
    const int h = std::max(WindowYOf(view, std::int64_t{mark.y1} + kPointerSquareSize) - top, 6);
    SetColour(view, kShownStart, alpha);
    // The guide's start is a hollow frame two pixels thick, so the picture shows through and it is
    // not mistaken for the filled marker of the new placement.
    if (mark.guide) {
        OutlineBox(view, left, top, w, h);
        OutlineBox(view, left + 1, top + 1, w - 2, h - 2);
        return;
    }
    FillBox(view, left, top, w, h);
    SetColour(view, kPlainBlack);
    OutlineBox(view, left, top, w, h);
}

void DrawMark(const PictureView& view, const PlacedMark& mark) {
    const Uint8 alpha = mark.guide ? kGuideAlpha : 0xFF;
    // Segment 0 stands for the start point, which uses only the first position; the other marks
    // carry 1 and up, hence the index less one below.
    if (mark.segment == 0) {
        StartMarker(view, mark, alpha);
        return;
    }
    const Rgb colour = kShownSegments[static_cast<std::size_t>(mark.segment - 1)];
    const SDL_Point first = CentreOf(view, mark.x1, mark.y1);
    const SDL_Point second = CentreOf(view, mark.x2, mark.y2);
    // Only a newly placed fourth segment is shown as wall pixels; the guide's is a thin faint line
    // like its other segments.
    if (mark.segment == 4 && mark.whole && !mark.guide) {
        FourthSegmentWall(view, mark);
    } else if (mark.whole) {
        SetColour(view, colour, alpha);
        if (mark.guide) {
            SDL_RenderDrawLine(view.renderer, first.x, first.y, second.x, second.y);
        } else {
            ThickLine(view, first, second);
        }
    }
    // Set again because FourthSegmentWall leaves the marked colour on the renderer. A mark not yet
    // whole gets just its first dot and its number.
    SetColour(view, colour, alpha);
    EndDot(view, first);
    if (mark.whole) {
        EndDot(view, second);
    }
    SegmentNumber(view, mark.segment, first, colour, alpha);
}

std::uint8_t PixelAt(std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= TheSurface.width || y >= TheSurface.height) {
        return ClearColour;
    }
    const std::uint8_t cell =
        TheSurface.cells[static_cast<std::size_t>(y) * TheSurface.bytesPerRow +
                         static_cast<std::size_t>(x / 2)];
    return x % 2 == 0 ? static_cast<std::uint8_t>(cell >> 4)
                      : static_cast<std::uint8_t>(cell & 0x0F);
}

// A swatch and its label in the legend; gives the x behind it.
int LegendItem(const PictureView& view, int x, int y, Rgb colour, std::string_view label) {
    SetColour(view, colour);
    FillBox(view, x, y + 3, 12, 12);
    SetColour(view, kPlainWhite);
    OutlineBox(view, x, y + 3, 12, 12);
    // The swatch is 12 wide with 4 behind it, and 14 separate the label from the next item. If the
    // label cannot be drawn its width counts as 0, and the legend goes on.
    return x + 16 + DrawText(view, label, x + 16, y, kStripText) + 14;
}

} // namespace

// Gives the left edge of picture pixel x, rounded down: 8000 pixels shown 1000 wide put x = 4001
// at 500. Nothing is clamped, so x equal to the width gives the picture's right edge, which
// callers use to measure the last pixel. The product is taken in 64 bits, where it could outgrow
// 32.
int WindowXOf(const PictureView& view, std::int64_t x) {
    return static_cast<int>(x * view.shownWidth / std::max<std::int64_t>(view.width, 1));
}

int WindowYOf(const PictureView& view, std::int64_t y) {
    return static_cast<int>(y * view.shownHeight / std::max<std::int64_t>(view.height, 1));
}

// The way back from WindowXOf, held to the picture: with 100 pixels shown 250 wide, window x 249
// gives 99, and so does 300. In a shrunk picture several pixels share a window pixel, so some
// cannot be reached this way. The picture must be at least one pixel wide and shown at least one
// wide.
std::int32_t PictureXAt(const PictureView& view, int x) {
    const std::int64_t px = std::int64_t{std::max(x, 0)} * view.width / view.shownWidth;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(px, 0, view.width - 1));
}

std::int32_t PictureYAt(const PictureView& view, int y) {
    const std::int64_t py = std::int64_t{std::max(y, 0)} * view.height / view.shownHeight;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(py, 0, view.height - 1));
}

// True while a picture pixel gets less than two window pixels: an 800-pixel picture needs it at
// 1599 wide and not at 1600. Only the width is compared.
bool NeedsMagnifier(const PictureView& view) {
    return std::int64_t{view.shownWidth} < 2 * std::int64_t{view.width};
}

bool OpenWindowFont(std::string& reason) {
    if (!FcInit()) {
        reason = "fontconfig could not start";
        return false;
    }
    // The pattern is a wish: after the substitutions fontconfig offers its closest match, which
    // may be another font.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    std::string path;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // The name belongs to the match, so it is copied before the match is destroyed.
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
    // Skipped when an earlier attempt started SDL_ttf but could not open its font, so that the
    // single TTF_Quit in CloseWindowFont balances it.
    if (!TheFont.ttfStarted) {
        if (TTF_Init() != 0) {
            reason = TTF_GetError();
            return false;
        }
        TheFont.ttfStarted = true;
    }
    TheFont.font = TTF_OpenFont(path.c_str(), kFontPixels);
    if (TheFont.font == nullptr) {
        reason = "cannot open the font \"" + path + "\": " + TTF_GetError();
        return false;
    }
    return true;
}

// Must run while the renderer still exists, since destroying a renderer frees its textures too.
// The font is closed before TTF_Quit, as SDL_ttf requires. Calling it again, or after a failed
// open, does nothing further.
void CloseWindowFont() {
    for (auto& [key, text] : TheFont.rendered) {
        SDL_DestroyTexture(text.texture);
    }
    TheFont.rendered.clear();
    if (TheFont.font != nullptr) {
        TTF_CloseFont(TheFont.font);
        TheFont.font = nullptr;
    }
    if (TheFont.ttfStarted) {
        TTF_Quit();
        TheFont.ttfStarted = false;
    }
}

void DrawPlacedMarks(const PictureView& view, const std::vector<PlacedMark>& marks) {
    // The guide first, under what is placed now.
    for (const PlacedMark& mark : marks) {
        if (mark.guide) {
            DrawMark(view, mark);
        }
    }
    // Within each pass the vector's order decides: a later mark covers an earlier one.
    for (const PlacedMark& mark : marks) {
        if (!mark.guide) {
            DrawMark(view, mark);
        }
    }
}

// An outline in white with black on both sides and a black cross at the
// centre: it shows on either colour of the picture, and unlike the start
// marker it is never filled.
void DrawPointerSquare(const PictureView& view, std::int32_t x, std::int32_t y) {
    const int left = WindowXOf(view, x);
    const int top = WindowYOf(view, y);
    // The minimum of 8 leaves the inner black outline 6 across even where the picture is shown
    // very small.
    const int w = std::max(WindowXOf(view, std::int64_t{x} + kPointerSquareSize) - left, 8);
    const int h = std::max(WindowYOf(view, std::int64_t{y} + kPointerSquareSize) - top, 8);
    SetColour(view, kPlainBlack);
    OutlineBox(view, left - 1, top - 1, w + 2, h + 2);
    OutlineBox(view, left + 1, top + 1, w - 2, h - 2);
    SetColour(view, kPlainWhite);
    OutlineBox(view, left, top, w, h);
    const SDL_Point centre = CentreOf(view, x, y);
    SetColour(view, kPlainBlack);
    SDL_RenderDrawLine(view.renderer, centre.x - kCrossArm, centre.y, centre.x + kCrossArm,
                       centre.y);
    SDL_RenderDrawLine(view.renderer, centre.x, centre.y - kCrossArm, centre.x,
                       centre.y + kCrossArm);
}

void DrawMagnifier(const PictureView& view, std::int32_t x, std::int32_t y) {
    // With a square of 8 pixels this makes 24 cells a side, 144 window pixels.
    const int cells = kPointerSquareSize + 2 * kMagnifiedAround;
    const int side = cells * kMagnifiedCell;
    const int squareRight = WindowXOf(view, std::int64_t{x} + kPointerSquareSize);
    const int squareBottom = WindowYOf(view, std::int64_t{y} + kPointerSquareSize);
    // Right of and below the pointer, or on the other side where there is no room.
    int left = squareRight + kMagnifierGap;
    // The 2 allows for the black frame. Each axis switches sides by itself, so near the right edge
    // the magnifier moves left but stays below the pointer.
    if (left + side + 2 > view.shownWidth) {
        left = WindowXOf(view, x) - kMagnifierGap - side;
    }
    int top = squareBottom + kMagnifierGap;
    if (top + side + 2 > view.shownHeight) {
        top = WindowYOf(view, y) - kMagnifierGap - side;
    }
    // Starting at 1 keeps the frame, drawn one pixel outside, within the window. In a window too
    // small for either side the magnifier may then cover the pointer.
    left = std::max(left, 1);
    top = std::max(top, 1);
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            const std::uint8_t pixel =
                PixelAt(x - kMagnifiedAround + column, y - kMagnifiedAround + row);
            SetColour(view, pixel == MarkColour ? kShownMarked : kShownCleared);
            FillBox(view, left + column * kMagnifiedCell, top + row * kMagnifiedCell,
                    kMagnifiedCell, kMagnifiedCell);
        }
    }
    SetColour(view, kPlainBlack);
    OutlineBox(view, left - 1, top - 1, side + 2, side + 2);
    // The pointer's square inside it, as in the picture.
    const int squareLeft = left + kMagnifiedAround * kMagnifiedCell;
    const int squareTop = top + kMagnifiedAround * kMagnifiedCell;
    const int squareSide = kPointerSquareSize * kMagnifiedCell;
    SetColour(view, kShownStart);
    OutlineBox(view, squareLeft, squareTop, squareSide, squareSide);
    OutlineBox(view, squareLeft + 1, squareTop + 1, squareSide - 2, squareSide - 2);
    // Half a cell is added to reach the middle of the centre pixel's cell rather than its corner.
    const int centreX = squareLeft + kPointerSquareCentre * kMagnifiedCell + kMagnifiedCell / 2;
    const int centreY = squareTop + kPointerSquareCentre * kMagnifiedCell + kMagnifiedCell / 2;
    SDL_RenderDrawLine(view.renderer, centreX - 4, centreY, centreX + 4, centreY);
    SDL_RenderDrawLine(view.renderer, centreX, centreY - 4, centreX, centreY + 4);
}

void DrawStatusStrip(const PictureView& view, std::string_view step) {
    const int top = view.shownHeight;
    SetColour(view, kStripBackground);
    // The strip starts right under the picture and fills the window's width, which may differ from
    // the picture's.
    FillBox(view, 0, top, view.windowWidth, kStripHeight);
    const int x = kStripPadding + 2;
    int y = top + kStripPadding;
    DrawText(view, step, x, y, kPlainWhite);
    y += kStripLineStep;
    DrawText(view, "Backspace or right-click: undo the last point    Arrow keys: move by one pixel",
             x, y, kStripText);
    y += kStripLineStep;
    int at = LegendItem(view, x, y, kShownMarked, "marked (the track's colour)");
    at = LegendItem(view, at, y, kShownCleared, "cleared");
    for (std::size_t i = 0; i < kShownSegments.size(); ++i) {
        // Taking 8 off the 14 behind each label sets the segments closer together; the 8 added
        // after the loop restores the full gap before the start's item.
        at = LegendItem(view, at, y, kShownSegments[i], "segment " + std::to_string(i + 1)) - 8;
    }
    LegendItem(view, at + 8, y, kShownStart, "start");
}
