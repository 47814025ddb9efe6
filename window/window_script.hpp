// SPDX-License-Identifier: GPL-2.0-or-later
// The headless window's controls for tests: the pointer events it plays, and
// what the code under test asked of it (titles, marks, the pointer's square).
#pragma once

#include "window/window.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HeadlessRecord {
    bool opened = false; // OpenWindow succeeded and CloseWindow not yet called
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string openingTitle;
    std::vector<std::string> titles;   // every title shown, in order, the opening one first
    std::vector<std::string> statuses; // every step line of the status strip, in order
    std::vector<int> shownForMs;       // every ShowWindowFor, in order
    std::vector<PlacedMark> marks;     // as last set
    std::vector<std::vector<PlacedMark>> markHistory; // every SetPlacedMarks, in order
    bool squareVisible = false;
    std::int32_t squareX = 0;
    std::int32_t squareY = 0;
    std::vector<bool> squareChanges;        // each change of the square's visibility, in order
    std::size_t eventsTaken = 0;            // scripted events handed out (the closing one included)
    std::vector<bool> squareVisibleAtEvent; // the square's visibility as each event was taken
    std::size_t staleMarks = 0;             // MarkWindowStale calls
    bool markedStaleWhileSquareShown = false;
};

// Replaces the window's script and clears its record. When the script runs
// out, every further NextWindowEvent gives a Close event, so a test never
// waits for ever.
void ScriptWindowEvents(Window& window, std::vector<WindowEvent> events);
// The window's next OpenWindow fails with this reason, as with no display,
// and with this system error behind it (0 for none).
void ScriptWindowFailure(Window& window, std::string reason, int sysError = 0);
const HeadlessRecord& HeadlessWindow(Window& window);

// Small builders for scripts.
WindowEvent MoveMouseTo(std::int32_t x, std::int32_t y);
WindowEvent Press(std::uint8_t buttonBit, std::int32_t x, std::int32_t y);
WindowEvent Release(std::uint8_t buttonBit, std::int32_t x, std::int32_t y);
WindowEvent UndoKey();
