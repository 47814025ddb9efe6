// SPDX-License-Identifier: GPL-2.0-or-later
// Builds BMP files for tests: any of the header kinds, depths and row orders
// that pictures come in, with pixels given by a function of their position.
//
//   BmpRecipe recipe;
//   recipe.width = 21;
//   recipe.bitsPerPixel = 24;
//   recipe.pixel = [](std::int32_t x, std::int32_t y) { return x == y ? 0xFFFFFFu : 0u; };
//   WriteBytesToFile(path, BuildBmp(recipe));
#pragma once

// The header's offsets, for tests that change one field of a built file, and
// the row stride.
#include "base/bmp_layout.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct BmpRecipe {
    std::int32_t width = 16;
    std::int32_t height = 16;          // rows; written negated when topDown
    std::uint16_t bitsPerPixel = 4;    // 1, 4, 8, 16, 24 or 32
    std::uint32_t infoHeaderSize = 40; // 12, 40, 52, 56, 108 or 124; OS/2 2.x: 16 or 64
    bool topDown = false;
    // 0 none, 3 bit fields, 6 bit fields with alpha; 1 (RLE8) and 2 (RLE4)
    // with storedPixels; other values are written as they are, over
    // uncompressed pixels, for tests of refusals (in a 64-byte OS/2 2.x
    // header 3 is Huffman 1D and 4 RLE24).
    std::uint32_t compression = 0;
    // Red, green, blue and alpha masks: written behind a 40-byte header when
    // bit fields are used, and into every header of 52 bytes or more.
    std::array<std::uint32_t, 4> masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // Palette entries written; -1: 2^bits for up to 8 bits, none above.
    std::int32_t paletteEntries = -1;
    // Colours 0xRRGGBB of the palette; entries past its end get the 16-colour
    // standard palette, then greys.
    std::vector<std::uint32_t> palette;
    // Offset of the pixel data; -1: right behind the palette. Any gap is zeros.
    std::int64_t pixelOffset = -1;
    std::uint16_t planes = 1;
    // The value of the pixel at (x, y), y = 0 being the top row as shown: a
    // palette index, 0xRRGGBB at 24 bits, the whole stored word at 16 and 32 bits.
    std::function<std::uint32_t(std::int32_t x, std::int32_t y)> pixel;
    // The pixel data exactly as stored, in place of rows made from pixel (for
    // run-length encoded pictures); its length is the header's image size.
    bool useStoredPixels = false;
    std::vector<std::uint8_t> storedPixels;
};

// Appends value as length little-endian bytes.
inline void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int length) {
    for (int i = 0; i < length; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Overwrites length little-endian bytes at offset.
inline void SetLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t offset,
                            std::uint64_t value, int length) {
    for (int i = 0; i < length; ++i) {
        bytes.at(offset + static_cast<std::size_t>(i)) =
            static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline std::uint32_t StandardPaletteColour(std::size_t index) {
    static constexpr std::array<std::uint32_t, 16> kStandard = {
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
        0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    if (index < kStandard.size()) {
        return kStandard[index];
    }
    const std::uint32_t grey = static_cast<std::uint32_t>(index & 0xFF);
    return grey << 16 | grey << 8 | grey;
}

// One stored row: pixels packed from the left, the first pixel in the high
// bits of a byte below 8 bits, padded with zeros to the row stride.
inline void PutBmpRow(std::vector<std::uint8_t>& out, const BmpRecipe& recipe, std::int32_t y) {
    const std::size_t rowStart = out.size();
    std::uint32_t pending = 0;
    int pendingBits = 0;
    for (std::int32_t x = 0; x < recipe.width; ++x) {
        const std::uint32_t value = recipe.pixel ? recipe.pixel(x, y) : 0;
        if (recipe.bitsPerPixel >= 8) {
            PutLittleEndian(out, value, recipe.bitsPerPixel / 8);
            continue;
        }
        const std::uint32_t valueMask = (1u << recipe.bitsPerPixel) - 1;
        pending = pending << recipe.bitsPerPixel | (value & valueMask);
        pendingBits += recipe.bitsPerPixel;
        if (pendingBits == 8) {
            out.push_back(static_cast<std::uint8_t>(pending));
            pending = 0;
            pendingBits = 0;
        }
    }
    if (pendingBits > 0) {
        out.push_back(static_cast<std::uint8_t>(pending << (8 - pendingBits)));
    }
    const std::size_t stride =
        static_cast<std::size_t>(BmpRowStride(recipe.width, recipe.bitsPerPixel));
    out.resize(rowStart + stride, 0);
}

// The whole file, headers, palette and pixels.
inline std::vector<std::uint8_t> BuildBmp(const BmpRecipe& recipe) {
    const bool core = recipe.infoHeaderSize == 12;
    const std::uint32_t size = recipe.infoHeaderSize;
    const bool os2 = size == 16 || size == 64;
    if (size != 12 && !os2 && size != 40 && size != 52 && size != 56 && size != 108 &&
        size != 124) {
        throw std::invalid_argument("BuildBmp: no such information header size");
    }
    if ((core || size == 16) && (recipe.topDown || recipe.compression != 0)) {
        throw std::invalid_argument(
            "BuildBmp: a 12- or 16-byte header has no top-down rows or compression");
    }
    const bool bitFields = !os2 && (recipe.compression == 3 || recipe.compression == 6);
    const std::size_t masksBehindHeader =
        size == 40 && bitFields ? (recipe.compression == 3 ? 12 : 16) : 0;
    const std::int32_t entries = recipe.paletteEntries >= 0
                                     ? recipe.paletteEntries
                                     : (recipe.bitsPerPixel <= 8 ? 1 << recipe.bitsPerPixel : 0);
    const std::size_t entryLength = core ? 3 : 4;
    const std::size_t paletteEnd =
        14 + size + masksBehindHeader + static_cast<std::size_t>(entries) * entryLength;
    const std::size_t pixelOffset =
        recipe.pixelOffset >= 0 ? static_cast<std::size_t>(recipe.pixelOffset) : paletteEnd;
    if (pixelOffset < paletteEnd) {
        throw std::invalid_argument("BuildBmp: pixel offset inside the header or palette");
    }
    const std::int64_t imageSize =
        recipe.useStoredPixels ? static_cast<std::int64_t>(recipe.storedPixels.size())
                               : BmpRowStride(recipe.width, recipe.bitsPerPixel) * recipe.height;
    const std::int64_t fileSize = static_cast<std::int64_t>(pixelOffset) + imageSize;
    const std::int32_t writtenHeight = recipe.topDown ? -recipe.height : recipe.height;

    std::vector<std::uint8_t> out;
    // File header, 14 bytes.
    PutLittleEndian(out, 0x4D42, 2);      // bfType "BM"
    PutLittleEndian(out, fileSize, 4);    // bfSize
    PutLittleEndian(out, 0, 2);           // bfReserved1
    PutLittleEndian(out, 0, 2);           // bfReserved2
    PutLittleEndian(out, pixelOffset, 4); // bfOffBits
    if (core) {
        // BITMAPCOREHEADER, 12 bytes.
        PutLittleEndian(out, size, 4);                // bcSize
        PutLittleEndian(out, recipe.width, 2);        // bcWidth
        PutLittleEndian(out, recipe.height, 2);       // bcHeight
        PutLittleEndian(out, recipe.planes, 2);       // bcPlanes
        PutLittleEndian(out, recipe.bitsPerPixel, 2); // bcBitCount
    } else if (size == 16) {
        // BITMAPINFOHEADER2 of OS/2 2.x cut to its first 16 bytes.
        PutLittleEndian(out, size, 4);                                      // cbFix
        PutLittleEndian(out, static_cast<std::uint32_t>(recipe.width), 4);  // cx
        PutLittleEndian(out, static_cast<std::uint32_t>(recipe.height), 4); // cy
        PutLittleEndian(out, recipe.planes, 2);                             // cPlanes
        PutLittleEndian(out, recipe.bitsPerPixel, 2);                       // cBitCount
    } else {
        // BITMAPINFOHEADER, 40 bytes (the first 40 of OS/2 2.x's 64).
        PutLittleEndian(out, size, 4);                                      // biSize
        PutLittleEndian(out, static_cast<std::uint32_t>(recipe.width), 4);  // biWidth
        PutLittleEndian(out, static_cast<std::uint32_t>(writtenHeight), 4); // biHeight
        PutLittleEndian(out, recipe.planes, 2);                             // biPlanes
        PutLittleEndian(out, recipe.bitsPerPixel, 2);                       // biBitCount
        PutLittleEndian(out, recipe.compression, 4);                        // biCompression
        PutLittleEndian(out, imageSize, 4);                                 // biSizeImage
        PutLittleEndian(out, 2835, 4); // biXPelsPerMeter (72 dpi)
        PutLittleEndian(out, 2835, 4); // biYPelsPerMeter
        const bool fullPalette = recipe.bitsPerPixel <= 8 && entries == 1 << recipe.bitsPerPixel;
        PutLittleEndian(out, fullPalette ? 0 : entries, 4); // biClrUsed
        PutLittleEndian(out, 0, 4);                         // biClrImportant
    }
    if (size == 64) {
        // The rest of BITMAPINFOHEADER2, 24 bytes.
        PutLittleEndian(out, 0, 2); // usUnits: pixels per metre
        PutLittleEndian(out, 0, 2); // usReserved
        PutLittleEndian(out, 0, 2); // usRecording: bottom row first
        PutLittleEndian(out, 0, 2); // usRendering: no halftoning
        PutLittleEndian(out, 0, 4); // cSize1
        PutLittleEndian(out, 0, 4); // cSize2
        PutLittleEndian(out, 0, 4); // ulColorEncoding: RGB
        PutLittleEndian(out, 0, 4); // ulIdentifier
    }
    if ((size >= 52 && !os2) || masksBehindHeader > 0) {
        PutLittleEndian(out, recipe.masks[0], 4); // red mask
        PutLittleEndian(out, recipe.masks[1], 4); // green mask
        PutLittleEndian(out, recipe.masks[2], 4); // blue mask
    }
    if ((size >= 56 && !os2) || masksBehindHeader == 16) {
        PutLittleEndian(out, recipe.masks[3], 4); // alpha mask
    }
    if (size >= 108) {
        // BITMAPV4HEADER from byte 56 of the information header.
        PutLittleEndian(out, 0x73524742, 4); // bV4CSType LCS_sRGB
        out.resize(out.size() + 36, 0);      // bV4Endpoints, unused with sRGB
        PutLittleEndian(out, 0, 4);          // bV4GammaRed
        PutLittleEndian(out, 0, 4);          // bV4GammaGreen
        PutLittleEndian(out, 0, 4);          // bV4GammaBlue
    }
    if (size >= 124) {
        // BITMAPV5HEADER from byte 108.
        PutLittleEndian(out, 4, 4); // bV5Intent LCS_GM_IMAGES
        PutLittleEndian(out, 0, 4); // bV5ProfileData
        PutLittleEndian(out, 0, 4); // bV5ProfileSize
        PutLittleEndian(out, 0, 4); // bV5Reserved
    }
    if (out.size() != 14 + size + masksBehindHeader) {
        throw std::logic_error("BuildBmp: header length does not match its size field");
    }
    for (std::int32_t i = 0; i < entries; ++i) {
        const std::size_t index = static_cast<std::size_t>(i);
        const std::uint32_t colour =
            index < recipe.palette.size() ? recipe.palette[index] : StandardPaletteColour(index);
        PutLittleEndian(out, colour, 3); // blue, green, red
        if (!core) {
            PutLittleEndian(out, 0, 1); // unused
        }
    }
    out.resize(pixelOffset, 0);
    if (recipe.useStoredPixels) {
        out.insert(out.end(), recipe.storedPixels.begin(), recipe.storedPixels.end());
    }
    for (std::int32_t stored = 0; !recipe.useStoredPixels && stored < recipe.height; ++stored) {
        PutBmpRow(out, recipe, recipe.topDown ? stored : recipe.height - 1 - stored);
    }
    if (static_cast<std::int64_t>(out.size()) != fileSize) {
        throw std::logic_error("BuildBmp: file length does not match bfSize");
    }
    return out;
}

inline void WriteBytesToFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot create " + path);
    }
    const std::size_t written =
        bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    const bool closed = std::fclose(file) == 0;
    if (written != bytes.size() || !closed) {
        throw std::runtime_error("cannot write " + path);
    }
}
