// SPDX-License-Identifier: GPL-2.0-or-later
// The sizes a picture may have.

#include "picture/picture_format.hpp"

#include "base/track_geometry.hpp"

// The first fault found is the one reported, so the width check below sees only sizes already
// within the general limits.
std::string JudgePictureSize(std::int64_t width, std::int64_t height) {
    if (width < kLeastPictureSide || width > kMostPictureSide || height < kLeastPictureSide ||
        height > kMostPictureSide) {
        return "is " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels: a track picture must be 8 to 32767 pixels wide and high, resize it";
    }
    // Width has this further limit because it is rounded up to whole bytes, and the message gives
    // that widened width; height is not rounded.
    if (width > kMostPictureWidth) {
        return "is " + std::to_string(width) + " pixels wide: the calculator keeps whole bytes " +
               "of 8 pixels per row, and " + std::to_string(TrackWidthOf(width)) +
               " is wider than a track can be: make it at most " +
               std::to_string(kMostPictureWidth) + " pixels wide";
    }
    return "";
}
