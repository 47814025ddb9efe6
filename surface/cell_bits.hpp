// SPDX-License-Identifier: GPL-2.0-or-later
// How the store keeps a row of the picture, for the code that writes or reads
// rows whole (the surface itself, the picture's packer, the window, the page):
//
//   byte 0              byte 1                     byte (width + 7) / 8 - 1
//   x = 0 1 2 3 4 5 6 7 | x = 8 ... 15 | ... | the last pixels, then 0 bits
//   high bit ... low bit
//
// One bit a pixel, the leftmost pixel of a byte in its high bit: a set bit is
// MarkColour, a clear one ClearColour, the only two colours the store holds.
// The bits past the row's last pixel are always clear.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::int32_t kPixelsPerCell = 8;

// The bytes of a row of this many pixels.
constexpr std::int32_t CellBytesFor(std::int32_t pixels) {
    return pixels > 0 ? (pixels + kPixelsPerCell - 1) / kPixelsPerCell : 0;
}

// Pixel x's bit within its byte, row[x / kPixelsPerCell].
constexpr std::uint8_t PixelBit(std::int32_t x) {
    return static_cast<std::uint8_t>(0x80u >> (x % kPixelsPerCell));
}

inline bool PixelMarked(const std::uint8_t* row, std::int32_t x) {
    return (row[x / kPixelsPerCell] & PixelBit(x)) != 0;
}

inline void SetPixelMarked(std::uint8_t* row, std::int32_t x, bool marked) {
    std::uint8_t& cell = row[x / kPixelsPerCell];
    cell = static_cast<std::uint8_t>(marked ? cell | PixelBit(x) : cell & ~PixelBit(x));
}

// The 64 pixels of the 8 bytes from byte at of a row on, the first in the top
// bit, whatever the machine's byte order: the row holds them all.
inline std::uint64_t WholeCellWordAt(const std::uint8_t* row, std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, row + at, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// The same where the row may end sooner: bytes past its end (rowBytes) read as 0.
inline std::uint64_t CellWordAt(const std::uint8_t* row, std::size_t at, std::size_t rowBytes) {
    std::uint64_t word = 0;
    if (at + sizeof word <= rowBytes) {
        return WholeCellWordAt(row, at);
    }
    for (std::size_t i = 0; i < sizeof word && at + i < rowBytes; ++i) {
        word |= std::uint64_t{row[at + i]} << (56 - 8 * i);
    }
    return word;
}

// The 64 pixels of a row from pixel x on, the first in the top bit; of them,
// the first 57 at least are the row's (the rest may be 0 in their place).
inline std::uint64_t PixelWordAt(const std::uint8_t* row, std::int32_t x, std::size_t rowBytes) {
    return CellWordAt(row, static_cast<std::size_t>(x / kPixelsPerCell), rowBytes)
           << (x % kPixelsPerCell);
}

// The pixels a PixelWordAt holds for certain.
constexpr std::int32_t PixelsInWordAt(std::int32_t x) {
    return 64 - x % kPixelsPerCell;
}

// Whether any pixel of [from, to) of the row is marked, up to 57 pixels a step.
inline bool AnyPixelMarked(const std::uint8_t* row, std::size_t rowBytes, std::int32_t from,
                           std::int32_t to) {
    while (from < to) {
        const std::int32_t count = std::min(to - from, PixelsInWordAt(from));
        const std::uint64_t wanted = ~std::uint64_t{0} << (64 - count);
        if ((PixelWordAt(row, from, rowBytes) & wanted) != 0) {
            return true;
        }
        from += count;
    }
    return false;
}

// Pixels [from, to) of the row all marked or all cleared: whole bytes at once.
inline void FillPixels(std::uint8_t* row, std::int32_t from, std::int32_t to, bool marked) {
    for (; from < to && from % kPixelsPerCell != 0; ++from) {
        SetPixelMarked(row, from, marked);
    }
    const std::int32_t wholeEnd = std::max(from, to - to % kPixelsPerCell);
    if (from < wholeEnd) {
        std::memset(row + from / kPixelsPerCell, marked ? 0xFF : 0x00,
                    static_cast<std::size_t>((wholeEnd - from) / kPixelsPerCell));
        from = wholeEnd;
    }
    for (; from < to; ++from) {
        SetPixelMarked(row, from, marked);
    }
}
