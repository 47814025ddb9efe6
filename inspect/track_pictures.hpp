// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures of a decoded track: a PNG to look at, and a BMP to edit and convert again.
#pragma once

#include "base/file_system.hpp"
#include "inspect/inspect.hpp"
#include "inspect/picture_output.hpp"

#include <string>

// The track with the four segments and the start point drawn over it, each
// picture pixel scale x scale PNG pixels.
bool WriteTrackPng(const TrackReport& report, int scale, const std::string& path,
                   const FileIdentity& keep, std::string& problem);

// The decoded picture as an uncompressed 16-colour BMP that converts back to
// the same stream: MarkColour pixels black (index 0), ClearColour white (15).
// A picture that would not convert back (a size vt_conv refuses, or runs that
// the columns widening it join into more than a track holds) is refused with
// the reason.
bool WriteTrackBmp(const TrackReport& report, const std::string& path, const FileIdentity& keep,
                   std::string& problem);
// Whether that BMP converts back only with --invert: the track's bottom-left
// pixel is cleared, and the bottom-left pixel's colour is marked unless the
// colours are inverted.
bool BmpConvertsInverted(const TrackReport& report);

// Both write to path, or to standard output for "-", as picture_output.hpp
// says; keep is the track being read. False with the problem when no picture
// was written; true with a problem when the picture is in place, but its
// folder could not be synced.

// A scale that makes small tracks easy to see.
int DefaultScale(const TrackReport& report);
