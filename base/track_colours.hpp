// SPDX-License-Identifier: GPL-2.0-or-later
// The one colouring of a track wherever it is shown: in vt_conv's window and
// in vt_inspect's pictures. The marked colour is dark and the cleared colour
// light, as most drawings are made and as vt_inspect --bmp writes them; the
// segments and the start are Okabe and Ito's colours, which stay apart for
// readers with red-green colour blindness.
#pragma once

#include "base/palette.hpp"

#include <array>

constexpr Rgb kShownMarked{0x20, 0x20, 0x20};  // near-black
constexpr Rgb kShownCleared{0xFA, 0xFA, 0xF5}; // off-white
constexpr std::array<Rgb, 4> kShownSegments{{
    {0x00, 0x72, 0xB2}, // 1 blue
    {0xE6, 0x9F, 0x00}, // 2 orange
    {0x00, 0x9E, 0x73}, // 3 bluish green
    {0xCC, 0x79, 0xA7}, // 4 reddish purple
}};
constexpr Rgb kShownStart{0xD5, 0x5E, 0x00}; // vermilion
