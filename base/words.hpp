// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers as the files hold them: words of 1 to 4 bytes, big- or little-endian,
// and the low 16 bits that every number of the track keeps.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ByteOrder { BigEndian, LittleEndian };

// The low 16 bits of a value, which is all a 16-bit field keeps.
constexpr std::uint16_t Low16(std::int64_t value) {
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFF);
}

// The same bits read as a signed 16-bit number.
constexpr std::int16_t SignedLow16(std::int64_t value) {
    return static_cast<std::int16_t>(Low16(value));
}

// Byte number index (0 is the first in the file) of a word of width bytes
// holding value, which keeps only the bits the width holds.
constexpr std::uint8_t WordByte(std::uint32_t value, std::size_t width, ByteOrder order,
                                std::size_t index) {
    const std::size_t place = order == ByteOrder::BigEndian ? width - 1 - index : index;
    return static_cast<std::uint8_t>((value >> (8 * place)) & 0xFF);
}

// The word of width bytes (1 to 4) that begins at bytes.
constexpr std::uint32_t WordAt(const std::uint8_t* bytes, std::size_t width, ByteOrder order) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t place = order == ByteOrder::BigEndian ? width - 1 - i : i;
        value |= std::uint32_t{bytes[i]} << (8 * place);
    }
    return value;
}

// Puts the word of width bytes (1 to 4) holding value at bytes, keeping only
// the bits the width holds: WordAt's counterpart.
constexpr void PutWordAt(std::uint8_t* bytes, std::uint32_t value, std::size_t width,
                         ByteOrder order) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[i] = WordByte(value, width, order, i);
    }
}
