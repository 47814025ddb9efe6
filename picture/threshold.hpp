// SPDX-License-Identifier: GPL-2.0-or-later
// Thresholding: a picture of many colours (an anti-aliased drawing) taken in
// two, each pixel by the side of a grey level its luminance lies on.
//
// A pixel's luminance is 0.299 R + 0.587 G + 0.114 B (Rec. 601) of its stored
// channels, each scaled to 16 bits, after its colour is laid over white by its
// alpha: c' = (c a + M (M - a)) / M, M = 65535. A pixel is dark when its
// luminance is below PERCENT % of M. All of it is computed exactly in whole
// numbers, so every platform takes the same side for every pixel.
//
// With it, a pixel is MarkColour when it lies on the same side as the
// bottom-left pixel. Each row is given to the rest of the picture's stages as
// a row of sides (1 dark, 0 light), so that they apply the two-colour rule to
// sides as they would to colours.
#pragma once

#include "picture/pixel_rows.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr int kDefaultThresholdPercent = 50; // --threshold without a value
constexpr int kMostThresholdPercent = 100;

// The percent of "--threshold" (none after the "=": the default) or of
// "--threshold=PERCENT"; none, with the reason, for any other value.
std::optional<int> ReadThresholdOption(std::string_view argument, std::string& problem);
// Whether the argument is the threshold option, whatever its value.
bool IsThresholdOption(std::string_view argument);
// The option as it is typed on a command line.
std::string ThresholdOptionText(int percent);

// A colour at 16 bits a channel, alpha 65535 opaque.
struct PixelColour {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0xFFFF;
};

// What a pixel's value is made of, as the readers give values.
enum class ValueForm {
    Palette,   // an index into the palette
    Grey,      // a grey level of sampleBits
    GreyAlpha, // grey, then alpha, sampleBits each
    Rgb,       // red, green, blue, sampleBits each, red in the highest bits
    Rgba,      // and alpha
    Masks,     // a BMP pixel's bits, each channel under its mask
};

struct ValueColours {
    ValueForm form = ValueForm::Grey;
    int sampleBits = 8;
    std::vector<PixelColour> palette;     // of Palette; an index past it is black
    std::array<std::uint32_t, 3> masks{}; // of Masks: red, green, blue
    bool keyed = false;                   // Grey or Rgb: the one value that is transparent
    std::uint64_t key = 0;
};

PixelColour ColourOfValue(const ValueColours& colours, std::uint64_t value);
// Whether the colour's luminance, over white, is below percent % of full scale.
bool IsDarkColour(const PixelColour& colour, int percent);

// A row's values made sides of the threshold: whole rows become packed rows of
// 1 bit a pixel, in a buffer of their own; shares of interlaced rows keep
// their values, made sides.
struct Thresholding {
    int percent = kDefaultThresholdPercent;
    ValueColours colours;
    bool byTable = false; // values of 8 bits or fewer: their sides are looked up
    std::array<std::uint8_t, 256> sideOfValue{};
    bool lastKnown = false; // wider values: the side of the last value met
    std::uint64_t lastValue = 0;
    std::uint8_t lastSide = 0;
    std::int32_t width = 0;
    std::vector<std::uint8_t> packed;
};

// valueBits: the width of the values the readers give, at most 64.
void StartThresholding(Thresholding& thresholding, int percent, const ValueColours& colours,
                       int valueBits, std::int32_t width);
void ThresholdRow(Thresholding& thresholding, PixelRow& row);
