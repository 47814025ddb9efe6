// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures of a decoded track: a PNG to look at, and a BMP to edit and convert again.
#pragma once

#include "base/file_system.hpp"
#include "inspect/inspect.hpp"

#include <string>

// The name that sends a picture to standard output instead of a file.
constexpr const char* kStandardOutputName = "-";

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

// Both write to a temporary file beside path and rename it onto path when it
// is whole, with the old file's permissions and attributes; a path that names
// something other than a file (a device, a pipe) is refused, and so are a
// name the system would refuse or change, a file that may not be written
// (read-only, or held open by another program), a link another user planted
// in a shared folder and, checked again right before the rename, a name of
// keep (the track being read). A failed write gives the system's words, and
// names a temporary file that could not be removed.

// A scale that makes small tracks easy to see.
int DefaultScale(const TrackReport& report);
