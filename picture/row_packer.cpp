// SPDX-License-Identifier: GPL-2.0-or-later
// Packing the picture's rows into the surface's cells.

#include "picture/row_packer.hpp"

#include "surface/surface.hpp"

#include <algorithm>
#include <cstring>

std::uint8_t SurfaceColourOf(std::uint64_t value, std::uint64_t reference, bool invert) {
    return (value == reference) != invert ? MarkColour : ClearColour;
}

namespace {

void MakePackerTable(RowPacker& packer, int bits) {
    packer.bits = bits;
    if (bits >= 8) {
        return;
    }
    const unsigned perByte = static_cast<unsigned>(8 / bits);
    const unsigned mask = (1u << bits) - 1;
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::array<std::uint8_t, 4> cells{};
        for (unsigned k = 0; k < perByte; ++k) {
            const unsigned value = (byte >> (8 - bits * (k + 1))) & mask;
            if (SurfaceColourOf(value, packer.reference, packer.invert) == MarkColour) {
                cells[k / 2] =
                    static_cast<std::uint8_t>(cells[k / 2] | (MarkColour << (k % 2 == 0 ? 4 : 0)));
            }
        }
        std::memcpy(&packer.table[byte], cells.data(), sizeof(std::uint32_t));
    }
}

void PutCellColour(std::vector<std::uint8_t>& cells, std::int32_t x, std::uint8_t colour) {
    std::uint8_t& cell = cells[static_cast<std::size_t>(x / 2)];
    cell = x % 2 == 0 ? static_cast<std::uint8_t>((cell & 0x0F) | (colour << 4))
                      : static_cast<std::uint8_t>((cell & 0xF0) | colour);
}

// The cells of count stored bytes through the table, each byte's cells of a
// fixed width so that every copy is a plain store.
void PackBytes(const std::uint8_t* stored, std::size_t count, const RowPacker& packer,
               std::uint8_t* cells, std::size_t cellsPerByte) {
    switch (cellsPerByte) {
    case 1:
        for (std::size_t i = 0; i < count; ++i) {
            cells[i] = static_cast<std::uint8_t>(packer.table[stored[i]]);
        }
        break;
    case 2:
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(cells + 2 * i, &packer.table[stored[i]], 2);
        }
        break;
    default:
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(cells + 4 * i, &packer.table[stored[i]], 4);
        }
        break;
    }
}

// The cells of the row's pixels, from the first on; returns how many pixels
// they hold (the rest are set one by one).
std::int32_t PackStoredBytes(const PixelRow& row, const RowPacker& packer,
                             std::vector<std::uint8_t>& cells) {
    const auto bits = static_cast<std::size_t>(row.packedBits);
    const std::size_t cellsPerByte = 4 / bits;
    const std::size_t whole = static_cast<std::size_t>(row.count) * bits / 8;
    // Stored bytes whose cells fit: the cells of a last byte may reach the widened columns.
    const std::size_t bytes = std::min(whole, cells.size() / cellsPerByte);
    std::uint64_t last = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, row.packed + i, sizeof word);
        if (i > 0 && word == last) {
            // The same 8 stored bytes as just before: the same cells.
            std::memcpy(cells.data() + i * cellsPerByte, cells.data() + (i - 8) * cellsPerByte,
                        8 * cellsPerByte);
            continue;
        }
        last = word;
        PackBytes(row.packed + i, 8, packer, cells.data() + i * cellsPerByte, cellsPerByte);
    }
    PackBytes(row.packed + i, bytes - i, packer, cells.data() + i * cellsPerByte, cellsPerByte);
    return static_cast<std::int32_t>(bytes * 8 / bits);
}

// Pixels [from, to) of a row of cells in one colour.
void FillCells(std::vector<std::uint8_t>& cells, std::size_t from, std::size_t to,
               std::uint8_t colour) {
    if (from % 2 != 0 && from < to) {
        PutCellColour(cells, static_cast<std::int32_t>(from), colour);
        ++from;
    }
    const std::size_t wholeEnd = to - to % 2;
    if (from < wholeEnd) {
        std::memset(cells.data() + from / 2, colour * 0x11, (wholeEnd - from) / 2);
        from = wholeEnd;
    }
    if (from < to) {
        PutCellColour(cells, static_cast<std::int32_t>(from), colour);
    }
}

// The cells of a row of stored colours, a run of one colour at a time;
// returns how many pixels they hold.
template <std::size_t kBytes>
std::int32_t PackStoredColours(const StoredColours& colours, std::uint64_t reference, bool invert,
                               std::vector<std::uint8_t>& cells) {
    const std::size_t end = std::min(colours.count, cells.size() * 2);
    std::size_t from = 0;
    while (from < end) {
        const std::size_t to = NextColourChange<kBytes>(colours, from + 1, end);
        FillCells(cells, from, to,
                  SurfaceColourOf(StoredColourAt<kBytes>(colours, from), reference, invert));
        from = to;
    }
    return static_cast<std::int32_t>(end);
}

std::int32_t PackStoredColourRow(const PixelRow& row, RowPacker& packer,
                                 std::vector<std::uint8_t>& cells) {
    TakeStoredColours(row, packer.colours);
    switch (row.packedBits) {
    case 8:
        return PackStoredColours<1>(packer.colours, packer.reference, packer.invert, cells);
    case 16:
        return PackStoredColours<2>(packer.colours, packer.reference, packer.invert, cells);
    case 24:
        return PackStoredColours<3>(packer.colours, packer.reference, packer.invert, cells);
    default:
        return PackStoredColours<4>(packer.colours, packer.reference, packer.invert, cells);
    }
}

} // namespace

void PackRow(const PixelRow& row, std::int32_t trackWidth, RowPacker& packer,
             std::vector<std::uint8_t>& cells) {
    std::int32_t x = 0;
    if (row.packed != nullptr && row.packedBits < 8) {
        if (packer.bits != row.packedBits) {
            MakePackerTable(packer, row.packedBits);
        }
        x = PackStoredBytes(row, packer, cells);
    } else if (row.packed != nullptr) {
        x = PackStoredColourRow(row, packer, cells);
    }
    const auto width = static_cast<std::int32_t>(cells.size() * 2);
    for (; x < row.count && x < width; ++x) {
        PutCellColour(cells, x,
                      SurfaceColourOf(PixelValueAt(row, x), packer.reference, packer.invert));
    }
    for (; x < trackWidth && x < width; ++x) {
        PutCellColour(cells, x, MarkColour);
    }
    for (; x < width; ++x) {
        PutCellColour(cells, x, ClearColour);
    }
}
