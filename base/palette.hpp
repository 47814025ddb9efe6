// SPDX-License-Identifier: GPL-2.0-or-later
// The standard 16-colour palette of the graphics surface, in which every
// colour number the surface holds is shown, and in which the BMP pictures of
// a track are written; and how light a colour is.
#pragma once

#include <array>
#include <cstdint>

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// Colour numbers 0 to 15.
constexpr std::array<Rgb, 16> kStandardPalette{{
    {0x00, 0x00, 0x00}, // 0 black
    {0x00, 0x00, 0xAA}, // 1 blue
    {0x00, 0xAA, 0x00}, // 2 green
    {0x00, 0xAA, 0xAA}, // 3 cyan
    {0xAA, 0x00, 0x00}, // 4 red
    {0xAA, 0x00, 0xAA}, // 5 magenta
    {0xAA, 0x55, 0x00}, // 6 brown
    {0xAA, 0xAA, 0xAA}, // 7 light grey
    {0x55, 0x55, 0x55}, // 8 dark grey
    {0x55, 0x55, 0xFF}, // 9 light blue
    {0x55, 0xFF, 0x55}, // 10 light green
    {0x55, 0xFF, 0xFF}, // 11 light cyan
    {0xFF, 0x55, 0x55}, // 12 light red
    {0xFF, 0x55, 0xFF}, // 13 light magenta
    {0xFF, 0xFF, 0x55}, // 14 yellow
    {0xFF, 0xFF, 0xFF}, // 15 white
}};

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kWhite = 15;

// A colour's luminance, as Rec. 601 weighs red, green and blue: the weights
// in thousandths (kLuminanceScale), for whole-number arithmetic.
constexpr std::uint32_t kRedWeight = 299;
constexpr std::uint32_t kGreenWeight = 587;
constexpr std::uint32_t kBlueWeight = 114;
constexpr std::uint32_t kLuminanceScale = 1000;
static_assert(kRedWeight + kGreenWeight + kBlueWeight == kLuminanceScale);
