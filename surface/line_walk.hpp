// SPDX-License-Identifier: GPL-2.0-or-later
// The pixels of a solid one-pixel line, both ends included, in Bresenham's
// steps: the surface draws its lines with them, and the window shows the
// fourth segment with the very same pixels before it is drawn.
#pragma once

#include <cstdint>
#include <cstdlib>

template <typename Visit>
void WalkLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Visit visit) {
    const std::int32_t dx = std::abs(x2 - x1);
    const std::int32_t dy = -std::abs(y2 - y1);
    const std::int32_t stepX = x1 < x2 ? 1 : -1;
    const std::int32_t stepY = y1 < y2 ? 1 : -1;
    std::int32_t error = dx + dy;
    std::int32_t x = x1;
    std::int32_t y = y1;
    for (;;) {
        visit(x, y);
        if (x == x2 && y == y2) {
            break;
        }
        const std::int32_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y += stepY;
        }
    }
}
