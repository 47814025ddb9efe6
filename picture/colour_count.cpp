// SPDX-License-Identifier: GPL-2.0-or-later
// Counting the colours of a picture's rows.

#include "picture/colour_count.hpp"

#include <algorithm>
#include <bit>

namespace {

// Notes a value among the colours seen, up to three: more than two already
// means a colour is lost.
void CountColour(std::array<std::uint64_t, 3>& seen, int& count, std::uint64_t value) {
    // The search stops at count because the unused slots hold 0: searched too, they would make a
    // first value of 0 look already seen.
    if (count < 3 && std::find(seen.begin(), seen.begin() + count, value) == seen.begin() + count) {
        seen[static_cast<std::size_t>(count)] = value;
        ++count;
    }
}

// The value must be below 256: 70, for example, sets bit 6 of word 1.
void NoteValue(ValueSet& set, unsigned value) {
    set[value / 64] |= std::uint64_t{1} << (value % 64);
}

void NotePackedValues(const PixelRow& row, PackedValues& values) {
    values.bits = row.packedBits;
    const auto bits = static_cast<std::size_t>(row.packedBits);
    // Rounds down, so a last byte filled in part is left to the pixel loop. A row of 100 one-bit
    // pixels has 12 whole bytes: one group of 8, then bytes 8 to 11 singly, then pixels 96 to 99.
    const std::size_t whole = static_cast<std::size_t>(row.count) * bits / 8;
    constexpr std::size_t kGroupBytes = 8;
    WalkStoredGroups<kGroupBytes>(row.packed, whole / kGroupBytes,
                                  [&](std::size_t group, bool repeated) {
                                      // The group before has the same bytes, so they are marked
                                      // already.
                                      if (repeated) {
                                          return;
                                      }
                                      for (std::size_t k = 0; k < kGroupBytes; ++k) {
                                          values.bytes[row.packed[group * kGroupBytes + k]] = true;
                                      }
                                  });
    for (std::size_t i = whole / kGroupBytes * kGroupBytes; i < whole; ++i) {
        values.bytes[row.packed[i]] = true;
    }
    // Taken pixel by pixel, since the byte's unused low bits are no pixels and could add a colour
    // the picture lacks.
    for (auto x = static_cast<std::int32_t>(whole * 8 / bits); x < row.count; ++x) {
        NoteValue(values.partial, static_cast<unsigned>(PixelValueAt(row, x)));
    }
}

// The pixel values of the stored byte values met, with the partial bytes' pixels.
ValueSet UsedValues(const PackedValues& values) {
    ValueSet used = values.partial;
    // No packed row was noted, and the division below needs bits above 0.
    if (values.bits == 0) {
        return used;
    }
    const auto bits = static_cast<unsigned>(values.bits);
    const unsigned perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (!values.bytes[byte]) {
            continue;
        }
        for (unsigned k = 0; k < perByte; ++k) {
            // Takes the pixels from the low bits up, which is harmless because a set keeps no
            // order: byte 0x1B at 2 bits gives 3, 2, 1, 0.
            NoteValue(used, (byte >> (k * bits)) & mask);
        }
    }
    return used;
}

int CountOfSet(const ValueSet& used) {
    int count = 0;
    for (const std::uint64_t bits : used) {
        count += std::popcount(bits);
    }
    return count;
}

// Notes the colours of a row of stored colours among those seen, up to three.
template <std::size_t kBytes>
void NoteStoredColours(const StoredColours& colours, std::array<std::uint64_t, 3>& seen,
                       int& count) {
    CountColour(seen, count, StoredColourAt<kBytes>(colours, 0));
    std::size_t x = 1;
    // The count is tested first, so a third colour ends the row without another search.
    while (count < 3 && (x = NextColourChange<kBytes>(colours, x, colours.count)) < colours.count) {
        CountColour(seen, count, StoredColourAt<kBytes>(colours, x));
        ++x;
    }
}

void NoteColoursOfStoredRow(const PixelRow& row, StoredColours& colours,
                            std::array<std::uint64_t, 3>& seen, int& count) {
    // With three colours seen the answer cannot change, so later rows are not even taken in.
    if (count >= 3) {
        return;
    }
    TakeStoredColours(row, colours);
    switch (row.packedBits) {
    case 16:
        NoteStoredColours<2>(colours, seen, count);
        break;
    case 24:
        NoteStoredColours<3>(colours, seen, count);
        break;
    default:
        NoteStoredColours<4>(colours, seen, count);
        break;
    }
}

} // namespace

// Packed rows of 8 bits or fewer only mark bytes here, and ColoursInUse decodes them; other rows
// go straight into seen.
void CountRowColours(const PixelRow& row, ColourCount& colours) {
    if (row.packed != nullptr && row.packedBits > 8) {
        NoteColoursOfStoredRow(row, colours.storedColours, colours.seen, colours.count);
    } else if (row.packed != nullptr) {
        NotePackedValues(row, colours.packedValues);
    } else {
        // A pixel of the same value as the one before it adds no colour.
        for (std::int32_t i = 0; i < row.count; ++i) {
            const std::uint64_t value = row.values[static_cast<std::size_t>(i)];
            if (i == 0 || value != row.values[static_cast<std::size_t>(i) - 1]) {
                CountColour(colours.seen, colours.count, value);
            }
        }
    }
}

int ColoursInUse(const ColourCount& colours) {
    // Takes the larger tally, not the sum, as a value noted in both would count twice; 200 packed
    // values are cut to 3.
    return std::max(colours.count, std::min(CountOfSet(UsedValues(colours.packedValues)), 3));
}
