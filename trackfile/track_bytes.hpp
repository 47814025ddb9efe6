// SPDX-License-Identifier: GPL-2.0-or-later
// Putting the track's fields into its bytes at their offsets
// (base/track_layout.hpp), for the stages that fill them in.
#pragma once

#include "base/words.hpp"
#include "trackfile/trackfile.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The characters of text from offset at; the bytes behind them stay as they are.
inline void PutText(TrackFile& track, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), track.bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// A word of width bytes holding value, from offset at.
inline void PutWord(TrackFile& track, std::size_t at, std::uint32_t value, std::size_t width,
                    ByteOrder order) {
    PutWordAt(track.bytes.data() + at, value, width, order);
}
