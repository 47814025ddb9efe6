// SPDX-License-Identifier: GPL-2.0-or-later
// The window that shows the surface: an SDL2 window on the display, the
// picture from its top-left corner scaled to the screen and the status strip
// below it, with the placed marks, the guide, the pointer's square and the
// magnifier drawn over the picture on the display only. Its pointer events are
// handed out one at a time. The texture that holds the picture for the display
// is never larger than the picture's place in the window: a larger picture is
// shrunk into it, every wall kept, so that the window's memory follows the
// screen, whatever the picture's size.

#include "base/failure.hpp"
#include "base/palette.hpp"
#include "base/track_colours.hpp"
#include "base/track_geometry.hpp"
#include "surface/cell_bits.hpp"
#include "surface/surface.hpp"
#include "window/window.hpp"
#include "window/window_drawing.hpp"
#include "window/window_sdl_platform.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Room the usable bounds do not leave for a window manager's frame and title bar.
constexpr int kFrameAllowanceX = 16;
constexpr int kFrameAllowanceY = 48;

} // namespace

// The SDL window while it is open.
struct WindowState {
    const Surface* surface = nullptr; // the store shown
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::int32_t width = 0; // the picture's
    std::int32_t height = 0;
    int textureWidth = 0; // at most the picture's place in the window
    int textureHeight = 0;
    int shownWidth = 1; // window pixels the picture takes, from the top-left corner
    int shownHeight = 1;
    int windowWidth = 1;
    std::string openingTitle;
    bool shown = false;
    bool pictureStale = true; // the surface changed since it was uploaded
    bool repaint = true;      // the window needs drawing again
    std::vector<PlacedMark> marks;
    bool squareVisible = false;
    std::int32_t squareX = 0;
    std::int32_t squareY = 0;
    std::string status;      // the step line of the status strip
    std::int32_t mouseX = 0; // the picture pixel of the last pointer event handed out
    std::int32_t mouseY = 0;
    bool movedByKey = false; // an arrow key moved the pointer since the mouse last moved
    bool fontLooked = false; // the strip's font was looked for
    WindowFont font;
};

namespace {

// Whether a window is up, for the display's error handlers, which are called
// with no word of which window they are about: static, as the handlers need.
bool aWindowIsUp = false;

void SetHints() {
    // The console owns the break request; SDL must not turn SIGINT into a quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A click that gives the window focus is still a click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Two colours need no GPU: one thread, no GL libraries.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
}

struct WindowPlace {
    int x = 0;
    int y = 0;
    int w = 1;
    int h = 1;
};

// The largest whole scale that fits the usable screen above the status strip;
// a picture larger than that is shown scaled down to fit, keeping its
// proportions. The window is as wide as the picture shown, or as the strip
// needs, and centred in the usable area, so the frame's title bar fits above
// it. Gives the window's place and the picture's shown size.
WindowPlace ChooseWindowPlace(std::int32_t width, std::int32_t height, int& shownWidth,
                              int& shownHeight) {
    SDL_Rect usable{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_GetDisplayBounds(0, &usable);
    }
    const std::int64_t availW = std::max(usable.w - kFrameAllowanceX, 1);
    const std::int64_t availH = std::max(usable.h - kFrameAllowanceY - kStripHeight, 1);
    const std::int64_t w = std::max<std::int64_t>(width, 1);
    const std::int64_t h = std::max<std::int64_t>(height, 1);
    const std::int64_t factor = std::min(availW / w, availH / h);
    WindowPlace place;
    if (factor >= 1) {
        place.w = static_cast<int>(w * factor);
        place.h = static_cast<int>(h * factor);
    } else if (w * availH > h * availW) {
        place.w = static_cast<int>(availW);
        place.h = static_cast<int>(std::max<std::int64_t>(h * availW / w, 1));
    } else {
        place.w = static_cast<int>(std::max<std::int64_t>(w * availH / h, 1));
        place.h = static_cast<int>(availH);
    }
    shownWidth = place.w;
    shownHeight = place.h;
    place.w =
        std::max<int>(place.w, static_cast<int>(std::min<std::int64_t>(kStripMinWidth, availW)));
    place.h += kStripHeight;
    place.x = usable.x + (usable.w - place.w) / 2;
    place.y = usable.y + (usable.h - place.h) / 2;
    return place;
}

PictureView ViewOf(WindowState& shown) {
    PictureView view;
    view.renderer = shown.renderer;
    view.font = &shown.font;
    view.surface = shown.surface;
    view.width = shown.width;
    view.height = shown.height;
    view.shownWidth = shown.shownWidth;
    view.shownHeight = shown.shownHeight;
    view.windowWidth = shown.windowWidth;
    return view;
}

// A colour as the texture's ARGB8888 pixels hold it.
Uint32 TexturePixel(Rgb rgb) {
    return 0xFF000000u | Uint32{rgb.red} << 16 | Uint32{rgb.green} << 8 | Uint32{rgb.blue};
}

// Where the picture's pixels that texture pixel t shows begin along a side:
// the texture spans the picture, and each of its pixels shows at least one.
std::int32_t SpanStart(int t, int textureSide, std::int32_t pictureSide) {
    return static_cast<std::int32_t>(std::int64_t{t} * pictureSide / textureSide);
}

// The cells of rows [from, to) of the surface merged into one row, a pixel
// marked where it is marked in any of them, a word at a time; the bytes
// behind the row stay 0.
void MergeRows(const Surface& surface, std::int32_t from, std::int32_t to,
               std::vector<std::uint8_t>& merged, std::size_t rowBytes) {
    std::memcpy(merged.data(), StoredRow(surface, from), rowBytes);
    for (std::int32_t y = from + 1; y < to; ++y) {
        const std::uint8_t* row = StoredRow(surface, y);
        std::size_t i = 0;
        for (; i + sizeof(std::uint64_t) <= rowBytes; i += sizeof(std::uint64_t)) {
            std::uint64_t into;
            std::uint64_t more;
            std::memcpy(&into, merged.data() + i, sizeof into);
            std::memcpy(&more, row + i, sizeof more);
            into |= more;
            std::memcpy(merged.data() + i, &into, sizeof into);
        }
        for (; i < rowBytes; ++i) {
            merged[i] = static_cast<std::uint8_t>(merged[i] | row[i]);
        }
    }
}

// The picture columns [from, to) that a texture column shows, and how they
// are read from a merged row: the word from their first byte on, shifted left
// by skip and then right by drop, holds them alone. Columns that one word
// cannot hold are looked through span by span.
struct ColumnSpan {
    std::int32_t from = 0;
    std::int32_t to = 0;
    std::size_t byte = 0;
    int skip = 0;
    int drop = 0;
    bool lookedThrough = false;
};

std::vector<ColumnSpan> ColumnSpans(const WindowState& shown, std::int32_t width) {
    std::vector<ColumnSpan> spans(static_cast<std::size_t>(shown.textureWidth));
    for (int tx = 0; tx < shown.textureWidth; ++tx) {
        ColumnSpan& span = spans[static_cast<std::size_t>(tx)];
        span.from = std::min(SpanStart(tx, shown.textureWidth, shown.width), width);
        span.to = std::min(SpanStart(tx + 1, shown.textureWidth, shown.width), width);
        const std::int32_t count = span.to - span.from;
        span.byte = static_cast<std::size_t>(span.from / kPixelsPerCell);
        span.skip = span.from % kPixelsPerCell;
        span.lookedThrough = count <= 0 || count > PixelsInWordAt(span.from);
        span.drop = span.lookedThrough ? 0 : 64 - count;
    }
    return spans;
}

// Copies the surface into the texture. Where the picture fits its place, one
// picture pixel for each texture pixel; where it is shown below its size,
// each texture pixel stands for the picture pixels under it, and is marked
// when any of them is, so that a wall thinner than the shrinking still shows.
// The rows under a texture row are merged a word at a time, and each texture
// pixel's columns read from the merged row at once.
void UploadPicture(WindowState& shown) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(shown.texture, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    const Surface& surface = *shown.surface;
    const std::int32_t width = std::min(shown.width, surface.width);
    const std::int32_t height = std::min(shown.height, surface.height);
    const auto rowBytes = static_cast<std::size_t>(surface.bytesPerRow);
    const Uint32 marked = TexturePixel(kShownMarked);
    const Uint32 cleared = TexturePixel(kShownCleared);
    const bool columnsWhole = shown.textureWidth == shown.width;
    const std::vector<ColumnSpan> spans = ColumnSpans(shown, width);
    // Room for a whole word read from the row's last byte.
    std::vector<std::uint8_t> merged(rowBytes + sizeof(std::uint64_t));
    for (int ty = 0; ty < shown.textureHeight; ++ty) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) +
                                                static_cast<std::ptrdiff_t>(ty) * pitch);
        const std::int32_t top = SpanStart(ty, shown.textureHeight, shown.height);
        const std::int32_t bottom =
            std::min(SpanStart(ty + 1, shown.textureHeight, shown.height), height);
        if (top >= bottom) {
            std::fill(row, row + shown.textureWidth, cleared);
            continue;
        }
        MergeRows(surface, top, bottom, merged, rowBytes);
        const std::uint8_t* cells = merged.data();
        if (columnsWhole) {
            for (int tx = 0; tx < shown.textureWidth; ++tx) {
                row[tx] = tx < width && PixelMarked(cells, tx) ? marked : cleared;
            }
            continue;
        }
        for (int tx = 0; tx < shown.textureWidth; ++tx) {
            const ColumnSpan& span = spans[static_cast<std::size_t>(tx)];
            const bool any =
                span.lookedThrough
                    ? AnyPixelMarked(cells, rowBytes, span.from, span.to)
                    : (WholeCellWordAt(cells, span.byte) << span.skip >> span.drop) != 0;
            row[tx] = any ? marked : cleared;
        }
    }
    SDL_UnlockTexture(shown.texture);
}

void PaintFrame(WindowState& shown) {
    SDL_SetRenderDrawColor(shown.renderer, kStripBackground.red, kStripBackground.green,
                           kStripBackground.blue, 0xFF);
    SDL_RenderClear(shown.renderer);
    const SDL_Rect picture{0, 0, shown.shownWidth, shown.shownHeight};
    SDL_RenderCopy(shown.renderer, shown.texture, nullptr, &picture);
    const PictureView view = ViewOf(shown);
    DrawPlacedMarks(view, shown.marks);
    if (shown.squareVisible) {
        DrawPointerSquare(view, shown.squareX, shown.squareY);
        if (NeedsMagnifier(view)) {
            DrawMagnifier(view, shown.squareX, shown.squareY);
        }
    }
    const bool showsGuide = std::any_of(shown.marks.begin(), shown.marks.end(),
                                        [](const PlacedMark& mark) { return mark.guide; });
    DrawStatusStrip(view, shown.status, showsGuide);
    SDL_RenderPresent(shown.renderer);
}

void Repaint(WindowState& shown) {
    if (shown.pictureStale) {
        UploadPicture(shown);
        shown.pictureStale = false;
        shown.repaint = true;
    }
    if (!shown.repaint) {
        return;
    }
    PaintFrame(shown);
    // The font is looked for once the picture is up, so that finding it does
    // not delay the first frame; the text follows a few milliseconds later.
    // Without it the window still works: the title names each click.
    if (!shown.fontLooked) {
        shown.fontLooked = true;
        std::string noFont;
        if (OpenWindowFont(shown.font, noFont)) {
            PaintFrame(shown);
        }
    }
    shown.repaint = false;
}

std::int32_t ClampTo(std::int32_t value, std::int32_t size) {
    return std::clamp(value, std::int32_t{0}, std::max(size - 1, std::int32_t{0}));
}

// The picture pixel under a window pixel; below the picture (in the strip)
// or off the window while a button holds the mouse, the nearest one.
void SetWindowPosition(WindowState& shown, WindowEvent& out, Sint32 x, Sint32 y) {
    const PictureView view = ViewOf(shown);
    out.x = PictureXAt(view, x);
    out.y = PictureYAt(view, y);
    shown.mouseX = out.x;
    shown.mouseY = out.y;
}

// The driver's bits: 1 left, 2 right, 4 middle. Further buttons get higher
// bits, which the button code leaves out.
std::uint8_t ButtonBit(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 4;
    case SDL_BUTTON_X1:
        return 8;
    case SDL_BUTTON_X2:
        return 16;
    default:
        return 0;
    }
}

// A picture pixel, kept on the picture.
void SetPosition(WindowState& shown, WindowEvent& out, Sint32 x, Sint32 y) {
    out.x = ClampTo(x, shown.width);
    out.y = ClampTo(y, shown.height);
    shown.mouseX = out.x;
    shown.mouseY = out.y;
}

// Backspace takes back the last point; the arrow keys move the pointer by one
// picture pixel, for placing to the pixel where the picture is shown small.
bool TranslateKey(WindowState& shown, const SDL_KeyboardEvent& key, WindowEvent& out) {
    int dx = 0;
    int dy = 0;
    switch (key.keysym.sym) {
    case SDLK_BACKSPACE:
        // A held key takes back one point, not one for each repeat.
        if (key.repeat != 0) {
            return false;
        }
        out = WindowEvent{WindowEvent::Kind::Undo, shown.mouseX, shown.mouseY, 0};
        return true;
    case SDLK_LEFT:
        dx = -1;
        break;
    case SDLK_RIGHT:
        dx = 1;
        break;
    case SDLK_UP:
        dy = -1;
        break;
    case SDLK_DOWN:
        dy = 1;
        break;
    default:
        return false;
    }
    out = WindowEvent{WindowEvent::Kind::Motion, 0, 0, 0};
    SetPosition(shown, out, shown.mouseX + dx, shown.mouseY + dy);
    shown.movedByKey = true;
    return true;
}

// Turns an SDL event into a pointer event; window events are handled here
// and give none.
bool TranslateEvent(WindowState& shown, const SDL_Event& event, WindowEvent& out) {
    switch (event.type) {
    case SDL_QUIT:
        out = WindowEvent{WindowEvent::Kind::Close, 0, 0, 0};
        return true;
    case SDL_MOUSEMOTION:
        out = WindowEvent{WindowEvent::Kind::Motion, 0, 0, 0};
        SetWindowPosition(shown, out, event.motion.x, event.motion.y);
        shown.movedByKey = false;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out = WindowEvent{event.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Kind::ButtonDown
                                                            : WindowEvent::Kind::ButtonUp,
                          0, 0, ButtonBit(event.button.button)};
        // Where the arrow keys put the pointer, it stays until the mouse moves.
        if (shown.movedByKey) {
            SetPosition(shown, out, shown.mouseX, shown.mouseY);
        } else {
            SetWindowPosition(shown, out, event.button.x, event.button.y);
        }
        return true;
    case SDL_KEYDOWN:
        return TranslateKey(shown, event.key, out);
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            out = WindowEvent{WindowEvent::Kind::Close, 0, 0, 0};
            return true;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            shown.repaint = true;
            return false;
        default:
            return false;
        }
    default:
        return false;
    }
}

} // namespace

// The window's own parts go first, then what held them.
void EndWindowState::operator()(WindowState* state) const {
    WindowState& shown = *state;
    CloseWindowFont(shown.font);
    if (shown.texture != nullptr) {
        SDL_DestroyTexture(shown.texture);
    }
    if (shown.renderer != nullptr) {
        SDL_DestroyRenderer(shown.renderer);
    }
    if (shown.window != nullptr) {
        SDL_DestroyWindow(shown.window);
    }
    delete state;
    aWindowIsUp = false;
    // SDL is not shut down: its wake-up messages to the window travel on a
    // second X connection and may reach the server after the window is gone;
    // closing that connection now would deliver the resulting BadWindow error
    // to Xlib's handler, which ends the process. The connection goes with the
    // process instead, when the run is over.
}

bool WindowIsUp() {
    return aWindowIsUp;
}

bool CheckWindowDisplay(Window&, std::string& reason, int& sysError) {
    sysError = 0;
    ChooseVideoDriver();
    SetHints();
    const bool reached = StartVideo() == 0;
    if (!reached) {
        reason = NoDisplayReason(SDL_GetError());
        sysError = DisplayResourceShortage();
    }
    SDL_Quit();
    return reached;
}

bool OpenWindow(Window& window, const Surface& surface, std::string_view title, std::string& reason,
                int& sysError) {
    sysError = 0;
    ChooseVideoDriver();
    SetHints();
    if (StartVideo() != 0) {
        reason = NoDisplayReason(SDL_GetError());
        sysError = DisplayResourceShortage();
        SDL_Quit();
        return false;
    }
    WatchDisplay();
    window.state.reset(new WindowState);
    WindowState& shown = *window.state;
    shown.surface = &surface;
    shown.width = std::max(surface.width, std::int32_t{1});
    shown.height = std::max(surface.height, std::int32_t{1});
    shown.openingTitle = std::string(title);

    const WindowPlace place =
        ChooseWindowPlace(shown.width, shown.height, shown.shownWidth, shown.shownHeight);
    shown.windowWidth = place.w;
    // Hidden until the renderer exists: creating the renderer re-creates the
    // X window, and a window shown before would flash up twice.
    shown.window = SDL_CreateWindow(shown.openingTitle.c_str(), place.x, place.y, place.w, place.h,
                                    SDL_WINDOW_HIDDEN);
    aWindowIsUp = shown.window != nullptr;
    if (shown.window != nullptr) {
        shown.renderer = SDL_CreateRenderer(shown.window, -1, 0);
    }
    shown.textureWidth = std::min(shown.width, shown.shownWidth);
    shown.textureHeight = std::min(shown.height, shown.shownHeight);
    if (shown.renderer != nullptr) {
        shown.texture =
            SDL_CreateTexture(shown.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              shown.textureWidth, shown.textureHeight);
    }
    if (shown.texture == nullptr) {
        reason = SDL_GetError();
        sysError = DisplayResourceShortage();
        window.state.reset();
        return false;
    }
    // The pointer's square takes the place of the system's arrow.
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void SetWindowTitle(Window& window, std::string_view text) {
    if (window.state == nullptr) {
        return;
    }
    const std::string title = window.state->openingTitle + " - " + std::string(text);
    SDL_SetWindowTitle(window.state->window, title.c_str());
}

void SetWindowStatus(Window& window, std::string_view step) {
    if (window.state == nullptr) {
        return;
    }
    window.state->status = std::string(step);
    window.state->repaint = true;
}

void SetPlacedMarks(Window& window, const std::vector<PlacedMark>& marks) {
    if (window.state == nullptr) {
        return;
    }
    window.state->marks = marks;
    window.state->repaint = true;
}

void SetPointerSquare(Window& window, bool visible, std::int32_t x, std::int32_t y) {
    if (window.state == nullptr) {
        return;
    }
    WindowState& shown = *window.state;
    if (visible == shown.squareVisible && x == shown.squareX && y == shown.squareY) {
        return;
    }
    shown.squareVisible = visible;
    shown.squareX = x;
    shown.squareY = y;
    shown.repaint = true;
}

void MarkWindowStale(Window& window) {
    if (window.state != nullptr) {
        window.state->pictureStale = true;
    }
}

bool NextWindowEvent(Window& window, int timeoutMs, WindowEvent& event) {
    if (window.state == nullptr) {
        return false;
    }
    WindowState& shown = *window.state;
    if (!shown.shown) {
        SDL_ShowWindow(shown.window);
        SDL_RaiseWindow(shown.window);
        shown.shown = true;
        shown.repaint = true;
    }
    const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(std::max(timeoutMs, 0));
    for (;;) {
        Repaint(shown);
        const Uint64 now = SDL_GetTicks64();
        const int waitMs = now < deadline ? static_cast<int>(deadline - now) : 0;
        SDL_Event sdlEvent;
        int got = 0;
        if (timeoutMs == kWaitForEvent) {
            got = SDL_WaitEvent(&sdlEvent);
        } else {
            got = waitMs > 0 ? SDL_WaitEventTimeout(&sdlEvent, waitMs) : SDL_PollEvent(&sdlEvent);
        }
        if (got == 0) {
            return false;
        }
        if (TranslateEvent(shown, sdlEvent, event)) {
            return true;
        }
    }
}

void ShowWindowFor(Window& window, int ms) {
    if (window.state == nullptr) {
        return;
    }
    WindowState& shown = *window.state;
    const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(std::max(ms, 0));
    for (Uint64 now = SDL_GetTicks64(); now < deadline; now = SDL_GetTicks64()) {
        Repaint(shown);
        SDL_Event dropped;
        if (SDL_WaitEventTimeout(&dropped, static_cast<int>(deadline - now)) != 0) {
            WindowEvent ignored;
            TranslateEvent(shown, dropped, ignored); // a repaint it asks for is still done
        }
    }
}

void CloseWindow(Window& window) {
    window.state.reset();
}
