// SPDX-License-Identifier: GPL-2.0-or-later
// The pixel store behind the graphics surface, one bit a pixel (cell_bits.hpp).

#include "surface/surface.hpp"

#include "base/bytefile.hpp"
#include "base/failure_sites.hpp"
#include "base/report.hpp"
#include "base/run_exit.hpp"
#include "console/questions.hpp"
#include "surface/cell_bits.hpp"
#include "surface/line_walk.hpp"
#include "surface/store.hpp"
#include "surface/surface_window.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

void FreeCells::operator()(std::uint8_t* cells) const {
    GiveBackCellStore(cells, takenBytes);
}

namespace {

// Drawing on a surface whose window never came up ends the run, as the
// graphics library does: one line on the console, the reason in words, status 1.
// A window that failed for want of a system resource (descriptors) fails
// like any other operation on it, with the system's code.
void RequireStarted(const Surface& surface) {
    if (surface.started) {
        return;
    }
    if (surface.failureError != 0) {
        Outcome failed;
        failed.code = CodeForSystemError(surface.failureError, "");
        failed.sysError = surface.failureError;
        failed.action = "open the picture's window";
        StopWithError(failed, kWindowSystemSite);
    }
    // Kept exactly as the graphics library words it.
    if (surface.console != nullptr) {
        ConsoleWrite(*surface.console, "BGI Error: Graphics not initialized (use InitGraph)\r\n");
    }
    ReportLine("cannot open the picture's window: " +
               (surface.failure.empty() ? std::string("the graphics surface was not started")
                                        : surface.failure));
    EndRun(kStatusGraphicsFailed);
}

bool Inside(const Surface& surface, std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x < surface.width && y < surface.height;
}

std::uint8_t* RowOf(const Surface& surface, std::int32_t y) {
    return surface.cells.get() + static_cast<std::size_t>(y) * surface.bytesPerRow;
}

// Any colour but MarkColour is stored as ClearColour: the store holds two.
void StoreCell(Surface& surface, std::int32_t x, std::int32_t y, std::uint8_t colour) {
    SetPixelMarked(RowOf(surface, y), x, colour == MarkColour);
}

void MarkShownStale(Surface& surface) {
    if (surface.window != nullptr) {
        MarkWindowStale(*surface.window);
    }
}

// The surface can be drawn on only when its window came up.
void OpenSurfaceWindow(Surface& surface, Window& window, Console& console, std::string_view title) {
    surface.console = &console;
    const bool opened = OpenWindow(window, surface, title, surface.failure, surface.failureError);
    surface.window = opened ? &window : nullptr;
    surface.started = opened;
}

} // namespace

void InitGraphWithoutWindow(Surface& surface, std::int32_t width, std::int32_t height) {
    surface.width = width > 0 ? width : 0;
    surface.height = height > 0 ? height : 0;
    surface.bytesPerRow = CellBytesFor(surface.width);
    const std::size_t count = static_cast<std::size_t>(surface.bytesPerRow) * surface.height;
    surface.cells.reset(); // the old store goes before the new one is taken
    std::size_t taken = 0;
    std::uint8_t* cells = TakeCellStore(count, taken);
    if (cells == nullptr) {
        StopOutOfMemory("to hold the " + std::to_string(surface.width) + " x " +
                        std::to_string(surface.height) + " picture (" + std::to_string(count) +
                        " bytes): no track file was written");
    }
    surface.cells = std::unique_ptr<std::uint8_t[], FreeCells>(cells, FreeCells{taken});
    surface.colour = 15;
    surface.started = true;
    surface.failure.clear();
    surface.failureError = 0;
    surface.window = nullptr;
}

void InitGraph(Surface& surface, Window& window, Console& console, std::int32_t width,
               std::int32_t height, std::string_view title) {
    InitGraphWithoutWindow(surface, width, height);
    OpenSurfaceWindow(surface, window, console, title);
}

void ShowSurfaceInWindow(Surface& surface, Window& window, Console& console,
                         std::string_view title) {
    OpenSurfaceWindow(surface, window, console, title);
    RequireStarted(surface);
}

void PutPixel(Surface& surface, std::int32_t x, std::int32_t y, std::uint8_t colour) {
    RequireStarted(surface);
    if (Inside(surface, x, y)) {
        StoreCell(surface, x, y, colour);
        MarkShownStale(surface);
    }
}

std::uint8_t GetPixel(const Surface& surface, std::int32_t x, std::int32_t y) {
    RequireStarted(surface);
    if (!Inside(surface, x, y)) {
        return 0;
    }
    return PixelMarked(RowOf(surface, y), x) ? MarkColour : ClearColour;
}

void SetColor(Surface& surface, std::uint8_t colour) {
    RequireStarted(surface);
    surface.colour = colour;
}

// Bresenham's line, every step one pixel, both ends drawn.
void Line(Surface& surface, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    RequireStarted(surface);
    WalkLine(x1, y1, x2, y2, [&surface](std::int32_t x, std::int32_t y) {
        if (Inside(surface, x, y)) {
            StoreCell(surface, x, y, surface.colour);
        }
    });
    MarkShownStale(surface);
}

void CloseGraph(Surface& surface) {
    if (surface.window != nullptr) {
        CloseWindow(*surface.window);
    }
    surface.started = false;
    surface.window = nullptr;
}

void PutRowCells(Surface& surface, std::int32_t y, const std::uint8_t* cells) {
    RequireStarted(surface);
    if (y < 0 || y >= surface.height) {
        return;
    }
    std::uint8_t* row = RowOf(surface, y);
    const auto bytes = static_cast<std::size_t>(surface.bytesPerRow);
    std::memcpy(row, cells, bytes);
    // The bits past the last pixel stay clear, whatever the row brought there.
    const std::int32_t used = surface.width % kPixelsPerCell;
    if (used != 0) {
        row[bytes - 1] = static_cast<std::uint8_t>(row[bytes - 1] & ~(0xFFu >> used));
    }
    MarkShownStale(surface);
}

const std::uint8_t* StoredRow(const Surface& surface, std::int32_t y) {
    return RowOf(surface, y);
}

std::int32_t MeasureRowRun(const Surface& surface, std::int32_t x, std::int32_t y, std::int32_t end,
                           bool marked) {
    RequireStarted(surface);
    if (x >= end) {
        return 0;
    }
    // Outside the store every pixel is colour 0.
    std::int32_t at = x;
    if (at < 0) {
        if (marked) {
            return 0;
        }
        at = std::min(0, end);
    }
    const bool rowInside = y >= 0 && y < surface.height;
    const std::int32_t storedEnd = rowInside ? std::min(end, surface.width) : 0;
    if (at >= storedEnd) {
        return marked ? 0 : end - x;
    }
    const std::uint8_t* row = RowOf(surface, y);
    const auto rowBytes = static_cast<std::size_t>(surface.bytesPerRow);
    // 57 to 64 pixels a step, to the first that ends the run: a set bit of
    // the word once a marked run's bits are turned over.
    while (at < storedEnd) {
        const std::int32_t count = PixelsInWordAt(at);
        std::uint64_t ends = PixelWordAt(row, at, rowBytes);
        if (marked) {
            ends = ~ends;
        }
        ends &= ~std::uint64_t{0} << (64 - count);
        if (ends != 0) {
            at += std::countl_zero(ends);
            break;
        }
        at += count;
    }
    at = std::min(at, storedEnd);
    if (at == storedEnd && !marked) {
        at = end; // the rest of the row lies outside the store
    }
    return at - x;
}
