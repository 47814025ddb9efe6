// SPDX-License-Identifier: GPL-2.0-or-later
// The placement of the track a run would replace, shown as a guide while the
// new one is clicked.
#pragma once

#include "placement/placement.hpp"

#include <cstdint>
#include <string>

// The placement of the track a run would replace, to show as a guide: true
// only when trackPath is a regular file that is a sound track (the checks of
// vt_inspect) made for a picture of this size. Anything else gives no guide,
// and the file is only read.
bool ReadLastPlacement(const std::string& trackPath, std::int32_t width, std::int32_t height,
                       PlacementGuide& guide);
