// SPDX-License-Identifier: GPL-2.0-or-later
// The pointer over the surface's window, in picture pixels: the five operations
// that the placement needs of a mouse.
#pragma once

#include <cstdint>

void MouseReset();
// Shows (visible == 1) or hides (any other value) the pointer's square.
void MouseCursor(std::uint8_t visible);
// The position as of the last window event taken.
void MousePosition(std::int16_t& x, std::int16_t& y);
// Takes the next window event, if any, and gives the button code of the buttons held.
std::uint8_t MouseButtons();
// True once after the window's undo key was pressed (the event taken by MouseButtons).
bool UndoKeyPressed();
void MouseRange(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);

// The button code for the driver's button bits (bit 0 left, 1 right, 2 middle):
// the digits of the buttons held, in ascending order.
std::uint8_t ButtonCode(std::uint8_t bits);
