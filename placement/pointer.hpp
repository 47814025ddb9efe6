// SPDX-License-Identifier: GPL-2.0-or-later
// The pointer over the surface's window, in picture pixels: the five operations
// that the placement needs of a mouse.
#pragma once

#include <cstdint>

struct Window;

// The mouse as the driver keeps it, over the window that its reset names.
struct Pointer {
    Window* window = nullptr; // the window whose events move it
    std::uint8_t buttons = 0; // driver bits: 1 left, 2 right, 4 middle
    std::int32_t mouseX = 0;  // picture pixel under the mouse
    std::int32_t mouseY = 0;
    std::int16_t left = 0;
    std::int16_t top = 0;
    std::int16_t right = 0;
    std::int16_t bottom = 0;
    bool visible = false;
    bool undoKey = false;      // the undo key was pressed and not yet asked about
    bool answered = false;     // MouseButtons has answered since the last reset
    std::uint8_t lastCode = 0; // its last answer
};

// The driver's reset, over the window that shows a picture of this size.
void MouseReset(Pointer& pointer, Window& window, std::int32_t width, std::int32_t height);
// Shows (visible == 1) or hides (any other value) the pointer's square.
void MouseCursor(Pointer& pointer, std::uint8_t visible);
// The position as of the last window event taken.
void MousePosition(const Pointer& pointer, std::int16_t& x, std::int16_t& y);
// Takes the next window event, if any, and gives the button code of the buttons held.
std::uint8_t MouseButtons(Pointer& pointer);
// True once after the window's undo key was pressed (the event taken by MouseButtons).
bool UndoKeyPressed(Pointer& pointer);
void MouseRange(Pointer& pointer, std::int16_t left, std::int16_t top, std::int16_t right,
                std::int16_t bottom);

// The button code for the driver's button bits (bit 0 left, 1 right, 2 middle):
// the digits of the buttons held, in ascending order.
std::uint8_t ButtonCode(std::uint8_t bits);
