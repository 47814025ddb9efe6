// SPDX-License-Identifier: GPL-2.0-or-later
// Small 16-colour bitmaps built in code, to give the program as its picture.
#pragma once

#include "tests/support/bmp_builder.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A picture as palette indices, top row first, each row left to right.
struct IndexPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> index;
};

IndexPicture BlankPicture(int width, int height, std::uint8_t index);
void FillRect(IndexPicture& picture, int x, int y, int width, int height, std::uint8_t index);
std::uint8_t IndexAt(const IndexPicture& picture, int x, int y);

// Where the pixels of a 4-bit bitmap with the 40-byte information header and
// 16 palette entries begin.
constexpr std::size_t kBmpPixelsAt = 14 + 40 + 16 * 4;

// The picture as an uncompressed 4-bit bitmap: 40-byte information header,
// the 16-colour standard palette, rows bottom row first.
std::vector<std::uint8_t> EncodeBmp(const IndexPicture& picture);
// The picture as a 4-bit palette PNG of 16 greys.
std::vector<std::uint8_t> EncodePng(const IndexPicture& picture);

// The picture widened to whole bytes of 8 pixels, the new columns in the
// bottom-left pixel's index: the track vt_conv makes of it.
IndexPicture WidenedToWholeBytes(const IndexPicture& picture);

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool ReadBytes(const std::string& path, std::vector<std::uint8_t>& bytes);
