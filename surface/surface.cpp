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

Surface TheSurface;

void FreeCells::operator()(std::uint8_t* cells) const {
    GiveBackCellStore(cells, takenBytes);
}

namespace {

// Drawing on a surface whose window never came up ends the run, as the
// graphics library does: one line on the console, the reason in words, status 1.
// A window that failed for want of a system resource (descriptors) fails
// like any other operation on it, with the system's code.
void RequireStarted() {
    if (TheSurface.started) {
        return;
    }
    if (TheSurface.failureError != 0) {
        Outcome failed;
        failed.code = CodeForSystemError(TheSurface.failureError, "");
        failed.sysError = TheSurface.failureError;
        failed.action = "open the picture's window";
        StopWithError(failed, kWindowSystemSite);
    }
    // Kept exactly as the graphics library words it.
    ConsoleWrite("BGI Error: Graphics not initialized (use InitGraph)\r\n");
    ReportLine("cannot open the picture's window: " +
               (TheSurface.failure.empty() ? std::string("the graphics surface was not started")
                                           : TheSurface.failure));
    EndRun(kStatusGraphicsFailed);
}

bool Inside(std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x < TheSurface.width && y < TheSurface.height;
}

std::uint8_t* RowOf(std::int32_t y) {
    return TheSurface.cells.get() + static_cast<std::size_t>(y) * TheSurface.bytesPerRow;
}

// Any colour but MarkColour is stored as ClearColour: the store holds two.
void StoreCell(std::int32_t x, std::int32_t y, std::uint8_t colour) {
    SetPixelMarked(RowOf(y), x, colour == MarkColour);
}

// The surface can be drawn on only when its window came up.
void OpenSurfaceWindow(std::string_view title) {
    TheSurface.windowOpen = OpenWindow(TheSurface.width, TheSurface.height, title,
                                       TheSurface.failure, TheSurface.failureError);
    TheSurface.started = TheSurface.windowOpen;
}

} // namespace

void InitGraphWithoutWindow(std::int32_t width, std::int32_t height) {
    TheSurface.width = width > 0 ? width : 0;
    TheSurface.height = height > 0 ? height : 0;
    TheSurface.bytesPerRow = CellBytesFor(TheSurface.width);
    const std::size_t count = static_cast<std::size_t>(TheSurface.bytesPerRow) * TheSurface.height;
    TheSurface.cells.reset(); // the old store goes before the new one is taken
    std::size_t taken = 0;
    std::uint8_t* cells = TakeCellStore(count, taken);
    if (cells == nullptr) {
        StopOutOfMemory("to hold the " + std::to_string(TheSurface.width) + " x " +
                        std::to_string(TheSurface.height) + " picture (" + std::to_string(count) +
                        " bytes): no track file was written");
    }
    TheSurface.cells = std::unique_ptr<std::uint8_t[], FreeCells>(cells, FreeCells{taken});
    TheSurface.colour = 15;
    TheSurface.started = true;
    TheSurface.windowOpen = false;
    TheSurface.failure.clear();
    TheSurface.failureError = 0;
}

void InitGraph(std::int32_t width, std::int32_t height, std::string_view title) {
    InitGraphWithoutWindow(width, height);
    OpenSurfaceWindow(title);
}

void ShowSurfaceInWindow(std::string_view title) {
    OpenSurfaceWindow(title);
    RequireStarted();
}

void PutPixel(std::int32_t x, std::int32_t y, std::uint8_t colour) {
    RequireStarted();
    if (Inside(x, y)) {
        StoreCell(x, y, colour);
        MarkWindowStale();
    }
}

std::uint8_t GetPixel(std::int32_t x, std::int32_t y) {
    RequireStarted();
    if (!Inside(x, y)) {
        return 0;
    }
    return PixelMarked(RowOf(y), x) ? MarkColour : ClearColour;
}

void SetColor(std::uint8_t colour) {
    RequireStarted();
    TheSurface.colour = colour;
}

// Bresenham's line, every step one pixel, both ends drawn.
void Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    RequireStarted();
    WalkLine(x1, y1, x2, y2, [](std::int32_t x, std::int32_t y) {
        if (Inside(x, y)) {
            StoreCell(x, y, TheSurface.colour);
        }
    });
    MarkWindowStale();
}

void CloseGraph() {
    if (TheSurface.windowOpen) {
        CloseWindow();
    }
    TheSurface.started = false;
    TheSurface.windowOpen = false;
}

void PutRowCells(std::int32_t y, const std::uint8_t* cells) {
    RequireStarted();
    if (y < 0 || y >= TheSurface.height) {
        return;
    }
    std::uint8_t* row = RowOf(y);
    const auto bytes = static_cast<std::size_t>(TheSurface.bytesPerRow);
    std::memcpy(row, cells, bytes);
    // The bits past the last pixel stay clear, whatever the row brought there.
    const std::int32_t used = TheSurface.width % kPixelsPerCell;
    if (used != 0) {
        row[bytes - 1] = static_cast<std::uint8_t>(row[bytes - 1] & ~(0xFFu >> used));
    }
    MarkWindowStale();
}

const std::uint8_t* StoredRow(std::int32_t y) {
    return RowOf(y);
}

std::int32_t MeasureRowRun(std::int32_t x, std::int32_t y, std::int32_t end, bool marked) {
    RequireStarted();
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
    const bool rowInside = y >= 0 && y < TheSurface.height;
    const std::int32_t storedEnd = rowInside ? std::min(end, TheSurface.width) : 0;
    if (at >= storedEnd) {
        return marked ? 0 : end - x;
    }
    const std::uint8_t* row = RowOf(y);
    const auto rowBytes = static_cast<std::size_t>(TheSurface.bytesPerRow);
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
