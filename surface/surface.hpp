// SPDX-License-Identifier: GPL-2.0-or-later
// The graphics surface: the store of the converted picture's two colours
// that holds it between the stages, shown in a window while it is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

constexpr std::uint8_t ClearColour = 0;
constexpr std::uint8_t MarkColour = 2;

// The store comes from the platform's TakeCellStore and goes back whole.
struct FreeCells {
    std::size_t takenBytes = 0;
    void operator()(std::uint8_t* cells) const;
};

struct Console;
struct Window;

struct Surface {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // One bit a pixel, eight a byte, as surface/cell_bits.hpp lays them out.
    std::int32_t bytesPerRow = 0;
    std::unique_ptr<std::uint8_t[], FreeCells> cells;
    std::uint8_t colour = 15; // current drawing colour
    bool started = false;     // the surface can be drawn on: the window came up, or none was asked
    std::string failure;      // why the window did not come up
    int failureError = 0;     // the system's error behind it, when there was one
    // The run's window that shows the surface, while it does; the console a
    // failed start is reported on.
    Window* window = nullptr;
    Console* console = nullptr;
};

// Sizes the store to the picture, clears it to colour 0 and opens the window.
// A failed start is not reported here: the next PutPixel, SetColor or GetPixel
// reports it on the console and ends the run with status 1.
void InitGraph(Surface& surface, Window& window, Console& console, std::int32_t width,
               std::int32_t height, std::string_view title);
// The same store without a window, for conversions that show nothing, and
// for a picture drawn before its window opens.
void InitGraphWithoutWindow(Surface& surface, std::int32_t width, std::int32_t height);
// Opens the window on the store as it stands, drawing included. A window
// that cannot come up ends the run at once, as drawing on a surface that
// failed to start does: the graphics library's line, the reason, status 1.
void ShowSurfaceInWindow(Surface& surface, Window& window, Console& console,
                         std::string_view title);
// The store holds MarkColour and ClearColour: any other colour is stored, and
// read back, as ClearColour.
void PutPixel(Surface& surface, std::int32_t x, std::int32_t y, std::uint8_t colour);
// Stores row y whole from cells packed as the store holds them: bytesPerRow
// bytes, as surface/cell_bits.hpp lays them out.
void PutRowCells(Surface& surface, std::int32_t y, const std::uint8_t* cells);
// Row y of the store as it holds it, for what shows the picture; y must lie
// inside the store.
const std::uint8_t* StoredRow(const Surface& surface, std::int32_t y);
// How many pixels of row y from x up to end (not included) are, one after
// the other, MarkColour (when marked) or ClearColour (when not): a run
// measured over the stored row, many pixels a step. Positions outside the
// store count as colour 0, as GetPixel gives them.
std::int32_t MeasureRowRun(const Surface& surface, std::int32_t x, std::int32_t y, std::int32_t end,
                           bool marked);
std::uint8_t GetPixel(const Surface& surface, std::int32_t x, std::int32_t y);
void SetColor(Surface& surface, std::uint8_t colour);
// A solid one-pixel line in the current colour, both ends included, clipped to the store.
void Line(Surface& surface, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// Closes the window that shows the surface; the store stays, with the
// picture, until the surface goes.
void CloseGraph(Surface& surface);
