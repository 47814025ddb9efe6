// SPDX-License-Identifier: GPL-2.0-or-later
// The pixel store behind the graphics surface, four bits a pixel.

#include "surface/surface.hpp"

#include "base/bytefile.hpp"
#include "base/failure.hpp"
#include "base/report.hpp"
#include "base/run_exit.hpp"
#include "console/questions.hpp"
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

constexpr Location kWindowSystemSite = At(kSurfaceSites, 0x0001);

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

void StoreCell(std::int32_t x, std::int32_t y, std::uint8_t colour) {
    std::uint8_t& cell = TheSurface.cells[static_cast<std::size_t>(y) * TheSurface.bytesPerRow +
                                          static_cast<std::size_t>(x / 2)];
    if (x % 2 == 0) {
        cell = static_cast<std::uint8_t>((cell & 0x0F) | ((colour & 0x0F) << 4));
    } else {
        cell = static_cast<std::uint8_t>((cell & 0xF0) | (colour & 0x0F));
    }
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
    TheSurface.bytesPerRow = (TheSurface.width + 1) / 2;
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
    const std::uint8_t cell =
        TheSurface.cells[static_cast<std::size_t>(y) * TheSurface.bytesPerRow +
                         static_cast<std::size_t>(x / 2)];
    return x % 2 == 0 ? static_cast<std::uint8_t>(cell >> 4)
                      : static_cast<std::uint8_t>(cell & 0x0F);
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
    std::memcpy(TheSurface.cells.get() + static_cast<std::size_t>(y) * TheSurface.bytesPerRow,
                cells, static_cast<std::size_t>(TheSurface.bytesPerRow));
    MarkWindowStale();
}

namespace {

constexpr std::uint64_t kEveryNibble = 0x1111111111111111u;
constexpr std::uint64_t kMarkedCells = kEveryNibble * MarkColour;

// Whether all 16 pixels of the 8 bytes are MarkColour, or all are not: the
// cheap test a long run takes at every step.
bool WholeWordRuns(std::uint64_t word, bool marked) {
    if (marked) {
        return word == kMarkedCells;
    }
    // No nibble equal to MarkColour: no nibble of word ^ kMarkedCells is zero.
    const std::uint64_t v = word ^ kMarkedCells;
    return ((v - kEveryNibble) & ~v & (kEveryNibble << 3)) == 0;
}

// How many of the 16 pixels of the 8 bytes, from the first, continue a run:
// are MarkColour for a marked run, are not for a clear one.
std::int32_t PixelsInRun(std::uint64_t word, bool marked) {
    // The first pixel in the top 4 bits, whatever the machine's byte order.
    if constexpr (std::endian::native == std::endian::little) {
        word = __builtin_bswap64(word);
    }
    // The lowest bit of each 4 is set where a pixel is not MarkColour.
    const std::uint64_t v = word ^ kMarkedCells;
    const std::uint64_t other = (v | (v >> 1) | (v >> 2) | (v >> 3)) & kEveryNibble;
    const std::uint64_t ends = marked ? other : ~other & kEveryNibble;
    return ends == 0 ? 16 : std::countl_zero(ends) / 4;
}

bool CellMarked(const std::uint8_t* row, std::int32_t x) {
    const std::uint8_t cell = row[x / 2];
    return (x % 2 == 0 ? cell >> 4 : cell & 0x0F) == MarkColour;
}

} // namespace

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
    const std::uint8_t* row =
        TheSurface.cells.get() + static_cast<std::size_t>(y) * TheSurface.bytesPerRow;
    // Up to a whole byte, then 16 pixels a step to the first that ends the run.
    if (at % 2 == 1 && CellMarked(row, at) == marked) {
        ++at;
    }
    if (at % 2 == 0) {
        while (at + 16 <= storedEnd) {
            std::uint64_t word;
            std::memcpy(&word, row + at / 2, sizeof word);
            if (!WholeWordRuns(word, marked)) {
                // The run ends at a pixel of these 16, inside the stored row.
                return at + PixelsInRun(word, marked) - x;
            }
            at += 16;
        }
    }
    while (at < storedEnd && CellMarked(row, at) == marked) {
        ++at;
    }
    if (at == storedEnd && !marked) {
        at = end; // the rest of the row lies outside the store
    }
    return at - x;
}
