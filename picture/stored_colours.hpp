// SPDX-License-Identifier: GPL-2.0-or-later
// Rows of stored colours (8 to 32 bits a pixel, as a BMP stores them), read
// from one change of colour to the next: what both the colour count and the
// row packer walk. A span of 192 bytes, a whole number of pixels at 1, 2, 3
// and 4 bytes a pixel, is compared at once with the bytes one pixel before it
// in the bits that make a colour: where none differs, every pixel of the span
// has its left neighbour's colour. Only a span that differs, and the row's
// end, are looked into a word at a time.
#pragma once

#include "picture/pixel_rows.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t kSpanBytes = 192;
constexpr std::size_t kSpanWords = kSpanBytes / 8;

// A row of stored colours, and how it is compared: the masks are made anew
// only for a picture of another pixel size or other colour bits.
struct StoredColours {
    const std::uint8_t* pixels = nullptr;
    std::size_t count = 0;  // pixels
    int bits = 0;           // a pixel's
    std::uint32_t mask = 0; // the bits of a pixel's value that make its colour
    // The colour bits of each word of a span, byte for byte as stored.
    std::array<std::uint64_t, kSpanWords> wordMasks{};
};

// Takes the row as the one to compare; the masks are made anew only when its
// pixels' size or colour bits differ from the last row's.
void TakeStoredColours(const PixelRow& row, StoredColours& colours);
// The stored colour of pixel x.
template <std::size_t kBytes>
std::uint32_t StoredColourAt(const StoredColours& colours, std::size_t x) {
    const std::uint8_t* pixel = colours.pixels + x * kBytes;
    std::uint32_t value = pixel[0];
    for (std::size_t b = 1; b < kBytes; ++b) {
        value |= std::uint32_t{pixel[b]} << (8 * b);
    }
    return value & colours.mask;
}

// The place, in memory order, of the first byte of a word that is not 0.
inline std::size_t FirstByteSet(std::uint64_t word) {
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(word)
                                                                : std::countl_zero(word);
    return static_cast<std::size_t>(bits / 8);
}

// Whether the span from pixel x (at least 1) on repeats the colour of pixel x - 1.
template <std::size_t kBytes> bool SpanRepeats(const StoredColours& colours, std::size_t x) {
    const std::uint8_t* here = colours.pixels + x * kBytes;
    std::uint64_t differs = 0;
    for (std::size_t w = 0; w < kSpanWords; ++w) {
        std::uint64_t word;
        std::uint64_t before;
        std::memcpy(&word, here + 8 * w, sizeof word);
        std::memcpy(&before, here + 8 * w - kBytes, sizeof before);
        differs |= (word ^ before) & colours.wordMasks[w];
    }
    return differs == 0;
}

// The first pixel of x (at least 1) to end, at most a span, whose colour is
// not that of the pixel before it; end when there is none.
template <std::size_t kBytes>
std::size_t ChangeInSpan(const StoredColours& colours, std::size_t x, std::size_t end) {
    const std::uint8_t* here = colours.pixels + x * kBytes;
    const std::size_t bytes = (end - x) * kBytes;
    std::size_t at = 0;
    for (; at + 8 <= bytes; at += 8) {
        std::uint64_t word;
        std::uint64_t before;
        std::memcpy(&word, here + at, sizeof word);
        std::memcpy(&before, here + at - kBytes, sizeof before);
        const std::uint64_t differs = (word ^ before) & colours.wordMasks[at / 8];
        if (differs != 0) {
            return x + (at + FirstByteSet(differs)) / kBytes;
        }
    }
    for (std::size_t p = x + at / kBytes; p < end; ++p) {
        if (StoredColourAt<kBytes>(colours, p) != StoredColourAt<kBytes>(colours, p - 1)) {
            return p;
        }
    }
    return end;
}

// The first pixel from x (at least 1) on, before end, whose colour is not
// that of the pixel before it; end when there is none.
template <std::size_t kBytes>
std::size_t NextColourChange(const StoredColours& colours, std::size_t x, std::size_t end) {
    constexpr std::size_t perSpan = kSpanBytes / kBytes;
    for (; x + perSpan <= end; x += perSpan) {
        if (!SpanRepeats<kBytes>(colours, x)) {
            return ChangeInSpan<kBytes>(colours, x, x + perSpan);
        }
    }
    return x < end ? ChangeInSpan<kBytes>(colours, x, end) : end;
}
