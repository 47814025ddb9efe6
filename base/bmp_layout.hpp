// SPDX-License-Identifier: GPL-2.0-or-later
// The byte layout of a Windows BMP file, as far as the picture reader, the
// BMP that vt_inspect writes and the benchmark's pictures use it. Offsets
// are file offsets; every number is little-endian. Nothing here does I/O.
//
// offset  width  field
//      0      2  signature "BM"
//      2      4  file size
//      6      4  two reserved words
//     10      4  offset of the pixel data
//     14      4  size of the information header: 12 (OS/2 1.x), 16 or 64
//                (OS/2 2.x), 40, 52, 56, 108, 124
//   core header (12):              other headers (16, 40 and more):
//     18      2  width, unsigned     18   4  width, signed
//     20      2  height, unsigned    22   4  height, signed; negative: top row first
//     22      2  planes              26   2  planes
//     24      2  bits per pixel      28   2  bits per pixel
//                                    30   4  compression: 0 none, 1 RLE8, 2 RLE4,
//                                            3 bit fields, 6 bit fields with alpha;
//                                            OS/2 2.x: 3 Huffman 1D, 4 RLE24; a
//                                            16-byte header ends before it: none
//                                    34   4  size of the pixel data (0: not given)
//                                    38   4  pixels a metre across
//                                    42   4  pixels a metre down
//                                    46   4  colours used: palette entries, 0 = 2^bits
//                                    50   4  colours that are important (0: all)
//                                    54  12  red, green, blue masks of bit fields;
//                                            behind a 40-byte header, inside longer ones
// then the palette (3-byte entries behind a core header, else 4-byte entries:
// blue, green, red, unused), and at the pixel data offset the rows, bottom
// row first unless the height is negative: uncompressed, each padded to a
// multiple of 4 bytes; or run-length encoded.
#pragma once

#include "base/words.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- File header ----

constexpr std::size_t kBmpSignatureAt = 0;
constexpr std::string_view kBmpSignature = "BM";
constexpr std::size_t kBmpFileSizeAt = 2;
constexpr std::size_t kBmpReservedAt = 6;
constexpr std::size_t kBmpPixelOffsetAt = 10;
constexpr std::size_t kBmpFileHeaderLength = 14;

// ---- Information header ----

constexpr std::size_t kBmpInfoSizeAt = 14;

// The OS/2 1.x core header's 16-bit fields.
constexpr std::size_t kBmpCoreWidthAt = 18;
constexpr std::size_t kBmpCoreHeightAt = 20;
constexpr std::size_t kBmpCorePlanesAt = 22;
constexpr std::size_t kBmpCoreBitsAt = 24;

// Every other header's fields, 32-bit but for the planes and the bits.
constexpr std::size_t kBmpWidthAt = 18;
constexpr std::size_t kBmpHeightAt = 22;
constexpr std::size_t kBmpPlanesAt = 26;
constexpr std::size_t kBmpBitsAt = 28;
constexpr std::size_t kBmpCompressionAt = 30;
constexpr std::size_t kBmpImageSizeAt = 34;
constexpr std::size_t kBmpAcrossPerMetreAt = 38;
constexpr std::size_t kBmpDownPerMetreAt = 42;
constexpr std::size_t kBmpColoursUsedAt = 46;
constexpr std::size_t kBmpImportantColoursAt = 50;
constexpr std::size_t kBmpRedMaskAt = 54;
constexpr std::size_t kBmpGreenMaskAt = 58;
constexpr std::size_t kBmpBlueMaskAt = 62;

constexpr std::size_t kBmpWordWidth = 4;  // the 32-bit fields
constexpr std::size_t kBmpShortWidth = 2; // the planes, the bits, the core header's fields

// Sizes of the information header, by kind.
constexpr std::uint32_t kBmpCoreInfoSize = 12;     // OS/2 1.x
constexpr std::uint32_t kBmpShortOs2InfoSize = 16; // size, width, height, planes, bits
constexpr std::uint32_t kBmpOs2InfoSize = 64;      // the plain header's fields, then 24 of OS/2's
constexpr std::uint32_t kBmpPlainInfoSize = 40;
constexpr std::uint32_t kBmpRgbMasksInfoSize = 52;
constexpr std::uint32_t kBmpRgbaMasksInfoSize = 56;
constexpr std::uint32_t kBmpV4InfoSize = 108;
constexpr std::uint32_t kBmpV5InfoSize = 124; // the longest

// Compression codes.
constexpr std::uint32_t kBmpNoCompression = 0;
constexpr std::uint32_t kBmpRle8 = 1;
constexpr std::uint32_t kBmpRle4 = 2;
constexpr std::uint32_t kBmpBitFields = 3;
constexpr std::uint32_t kBmpJpeg = 4;
constexpr std::uint32_t kBmpPng = 5;
constexpr std::uint32_t kBmpAlphaBitFields = 6;
// The same numbers mean other codes in an OS/2 2.x header.
constexpr std::uint32_t kBmpOs2Huffman1D = 3;
constexpr std::uint32_t kBmpOs2Rle24 = 4;
constexpr std::size_t kBmpBitFieldsLength = 12;      // red, green, blue masks
constexpr std::size_t kBmpAlphaBitFieldsLength = 16; // and the alpha mask

// ---- Palette and rows ----

constexpr std::size_t kBmpCorePaletteEntry = 3; // blue, green, red
constexpr std::size_t kBmpPaletteEntry = 4;     // blue, green, red, unused

// 72 dots an inch, in the header's pixels a metre.
constexpr std::uint32_t kBmp72DotsPerInch = 2835;

// The bytes of a stored row: its pixels, padded to a multiple of 4.
constexpr std::int64_t BmpRowStride(std::int64_t width, std::int64_t bitsPerPixel) {
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// ---- Writing one ----

// Where the palette begins in a BMP with the plain 40-byte header.
constexpr std::size_t kBmpPlainPaletteAt = kBmpFileHeaderLength + kBmpPlainInfoSize;

// The headers of an uncompressed BMP with the plain 40-byte header, rows
// bottom-up, 72 dots an inch, and a palette of entries colours, all used:
// kBmpPlainPaletteAt bytes at headers. The palette, which follows them, is
// the writer's own.
constexpr void PutPlainBmpHeaders(std::uint8_t* headers, std::int32_t width, std::int32_t height,
                                  std::uint16_t bitsPerPixel, std::uint32_t entries) {
    const auto pixelOffset =
        static_cast<std::uint32_t>(kBmpPlainPaletteAt + kBmpPaletteEntry * entries);
    const auto imageSize = static_cast<std::uint32_t>(BmpRowStride(width, bitsPerPixel) * height);
    const auto put = [headers](std::size_t at, std::uint32_t value, std::size_t width) {
        PutWordAt(headers + at, value, width, ByteOrder::LittleEndian);
    };
    headers[kBmpSignatureAt] = static_cast<std::uint8_t>(kBmpSignature[0]);
    headers[kBmpSignatureAt + 1] = static_cast<std::uint8_t>(kBmpSignature[1]);
    put(kBmpFileSizeAt, pixelOffset + imageSize, kBmpWordWidth);
    put(kBmpReservedAt, 0, kBmpWordWidth);
    put(kBmpPixelOffsetAt, pixelOffset, kBmpWordWidth);
    put(kBmpInfoSizeAt, kBmpPlainInfoSize, kBmpWordWidth);
    put(kBmpWidthAt, static_cast<std::uint32_t>(width), kBmpWordWidth);
    put(kBmpHeightAt, static_cast<std::uint32_t>(height), kBmpWordWidth); // bottom-up
    put(kBmpPlanesAt, 1, kBmpShortWidth);
    put(kBmpBitsAt, bitsPerPixel, kBmpShortWidth);
    put(kBmpCompressionAt, kBmpNoCompression, kBmpWordWidth);
    put(kBmpImageSizeAt, imageSize, kBmpWordWidth);
    put(kBmpAcrossPerMetreAt, kBmp72DotsPerInch, kBmpWordWidth);
    put(kBmpDownPerMetreAt, kBmp72DotsPerInch, kBmpWordWidth);
    put(kBmpColoursUsedAt, entries, kBmpWordWidth);
    put(kBmpImportantColoursAt, 0, kBmpWordWidth);
}

// Each field of the plain header follows the one before it without a gap.
static_assert(kBmpFileSizeAt == kBmpSignatureAt + kBmpSignature.size());
static_assert(kBmpReservedAt == kBmpFileSizeAt + kBmpWordWidth);
static_assert(kBmpPixelOffsetAt == kBmpReservedAt + kBmpWordWidth);
static_assert(kBmpFileHeaderLength == kBmpPixelOffsetAt + kBmpWordWidth);
static_assert(kBmpInfoSizeAt == kBmpFileHeaderLength);
static_assert(kBmpWidthAt == kBmpInfoSizeAt + kBmpWordWidth);
static_assert(kBmpHeightAt == kBmpWidthAt + kBmpWordWidth);
static_assert(kBmpPlanesAt == kBmpHeightAt + kBmpWordWidth);
static_assert(kBmpBitsAt == kBmpPlanesAt + kBmpShortWidth);
static_assert(kBmpCompressionAt == kBmpBitsAt + kBmpShortWidth);
static_assert(kBmpImageSizeAt == kBmpCompressionAt + kBmpWordWidth);
static_assert(kBmpAcrossPerMetreAt == kBmpImageSizeAt + kBmpWordWidth);
static_assert(kBmpDownPerMetreAt == kBmpAcrossPerMetreAt + kBmpWordWidth);
static_assert(kBmpColoursUsedAt == kBmpDownPerMetreAt + kBmpWordWidth);
static_assert(kBmpImportantColoursAt == kBmpColoursUsedAt + kBmpWordWidth);
static_assert(kBmpRedMaskAt == kBmpImportantColoursAt + kBmpWordWidth);
static_assert(kBmpRedMaskAt == kBmpFileHeaderLength + kBmpPlainInfoSize);
static_assert(kBmpGreenMaskAt == kBmpRedMaskAt + kBmpWordWidth);
static_assert(kBmpBlueMaskAt == kBmpGreenMaskAt + kBmpWordWidth);
static_assert(kBmpCoreWidthAt == kBmpInfoSizeAt + kBmpWordWidth);
static_assert(kBmpCoreHeightAt == kBmpCoreWidthAt + kBmpShortWidth);
static_assert(kBmpCorePlanesAt == kBmpCoreHeightAt + kBmpShortWidth);
static_assert(kBmpCoreBitsAt == kBmpCorePlanesAt + kBmpShortWidth);
static_assert(kBmpCoreBitsAt + kBmpShortWidth == kBmpFileHeaderLength + kBmpCoreInfoSize);
