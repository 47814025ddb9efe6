// SPDX-License-Identifier: GPL-2.0-or-later
// Bitmap files for the end-to-end tests.

#include "tests/e2e/picture_fixture.hpp"

#include "tests/support/png_builder.hpp"

#include <fstream>
#include <iterator>

// Makes small indexed pictures in memory and carries them to and from disk as bytes. A picture
// keeps one palette index per pixel, with pixel (x, y) at y * width + x, and the other functions
// rely on that layout. A blank picture is drawn on with FillRect, then encoded as a 4-bit BMP or
// palette PNG whose builder fetches each pixel through IndexAt.
IndexPicture BlankPicture(int width, int height, std::uint8_t index) {
    IndexPicture picture;
    picture.width = width;
    picture.height = height;
    picture.index.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), index);
    return picture;
}

// Clips at the right and bottom edges only, so x and y must not be negative: in a picture 10 wide,
// x = 8 with width 5 fills columns 8 and 9.
void FillRect(IndexPicture& picture, int x, int y, int width, int height, std::uint8_t index) {
    for (int row = y; row < y + height && row < picture.height; ++row) {
        for (int column = x; column < x + width && column < picture.width; ++column) {
            picture.index[static_cast<std::size_t>(row * picture.width + column)] = index;
        }
    }
}

// No bounds check: the caller keeps x and y inside the picture.
std::uint8_t IndexAt(const IndexPicture& picture, int x, int y) {
    return picture.index[static_cast<std::size_t>(y * picture.width + x)];
}

std::vector<std::uint8_t> EncodeBmp(const IndexPicture& picture) {
    BmpRecipe recipe;
    recipe.width = picture.width;
    recipe.height = picture.height;
    // Four bits a pixel leave room for indices 0 to 15 only.
    recipe.bitsPerPixel = 4;
    recipe.pixel = [&picture](std::int32_t x, std::int32_t y) -> std::uint32_t {
        return IndexAt(picture, x, y);
    };
    return BuildBmp(recipe);
}

std::vector<std::uint8_t> EncodePng(const IndexPicture& picture) {
    PngRecipe recipe;
    recipe.width = picture.width;
    recipe.height = picture.height;
    recipe.colourType = PNG_COLOR_TYPE_PALETTE;
    recipe.bitDepth = 4;
    recipe.pixel = [&picture](std::int32_t x, std::int32_t y) -> std::uint64_t {
        return IndexAt(picture, x, y);
    };
    return BuildPng(recipe);
}

IndexPicture WidenedToWholeBytes(const IndexPicture& picture) {
    // Rounds up to a multiple of 8: 13 becomes 16, while 16 stays 16.
    const int width = (picture.width + 7) / 8 * 8;
    // The added columns take the index at column 0 of the last row, so the picture needs at least
    // one pixel.
    IndexPicture widened =
        BlankPicture(width, picture.height, IndexAt(picture, 0, picture.height - 1));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // The target row starts at y * width with the new width, so rows cannot be copied over
            // as one block.
            widened.index[static_cast<std::size_t>(y * width + x)] = IndexAt(picture, x, y);
        }
    }
    return widened;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// If the file cannot be opened, bytes keeps its old content; an empty file succeeds and leaves it
// empty.
bool ReadBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}
