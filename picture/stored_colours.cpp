// SPDX-License-Identifier: GPL-2.0-or-later
// Rows of stored colours.

#include "picture/stored_colours.hpp"

void TakeStoredColours(const PixelRow& row, StoredColours& colours) {
    colours.pixels = row.packed;
    colours.count = static_cast<std::size_t>(row.count);
    // An 8-bit pixel is compared whole, whatever colour mask the row carries.
    const std::uint32_t mask = row.packedBits == 8 ? 0xFF : row.colourMask;
    if (row.packedBits == colours.bits && mask == colours.mask) {
        return;
    }
    colours.bits = row.packedBits;
    colours.mask = mask;
    const auto bytes = static_cast<std::size_t>(row.packedBits / 8);
    std::array<std::uint8_t, kSpanBytes> maskBytes{};
    for (std::size_t i = 0; i < kSpanBytes; ++i) {
        // The mask's bytes repeat lowest first, once per pixel: 0x7FFF at 16 bits gives FF 7F FF
        // 7F, and so on.
        maskBytes[i] = static_cast<std::uint8_t>(mask >> (8 * (i % bytes)));
    }
    // Copied as bytes, so each mask word lines up with pixel words loaded the same way in either
    // byte order.
    std::memcpy(colours.wordMasks.data(), maskBytes.data(), kSpanBytes);
}
