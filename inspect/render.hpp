// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures of a decoded track: a PNG to look at, and a BMP to edit and convert again.
#pragma once

#include "inspect/inspect.hpp"

#include <string>

// The track with the four segments and the start point drawn over it, each
// picture pixel scale x scale PNG pixels.
bool WriteTrackPng(const TrackReport& report, int scale, const std::string& path,
                   std::string& problem);

// The decoded picture as an uncompressed 16-colour BMP that converts back to
// the same stream: MarkColour pixels black (index 0), ClearColour white (15).
bool WriteTrackBmp(const TrackReport& report, const std::string& path, std::string& problem);

// A scale that makes small tracks easy to see.
int DefaultScale(const TrackReport& report);
