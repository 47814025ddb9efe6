// SPDX-License-Identifier: GPL-2.0-or-later
// The picture: a BMP file, checked when it is opened and drawn onto the surface
// in two colours by LoadPicture.
#pragma once

#include "base/bytefile.hpp"

#include <cstdint>
#include <string>

// What the header check found out about the picture.
struct PictureFormat {
    std::int32_t width = 0;
    std::int32_t height = 0; // rows, always positive
    bool topDown = false;    // rows stored top row first
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t pixelOffset = 0; // file offset of the first stored row
    std::uint32_t rowStride = 0;   // stored bytes per row, padding included
    std::uint32_t colourMask = 0;  // bits of a 24- or 32-bit pixel that carry its colour
    int coloursInUse = 0;          // distinct colours in the pixels, counted up to 3
};

// Reads and judges the opened picture's header and pixel data; on a picture that
// cannot be converted, gives false and a message naming what is wrong and how to fix it.
bool ReadPictureFormat(ByteFile& picture, PictureFormat& format, std::string& problem);

// Draws every pixel in MarkColour (the bottom-left pixel's colour) or ClearColour,
// closes the picture and gives its size.
void LoadPicture(ByteFile& picture, const PictureFormat& format, std::int32_t& width,
                 std::int32_t& height);
