// The nine clicks that place the four segments and the start point.
#pragma once

#include "control/run_data.hpp"

#include <cstdint>

// Fills the table and the start point by clicks and draws the fourth segment
// into the surface in MarkColour.
void PlaceLayout(std::int32_t width, std::int32_t height, SegmentTable& segments,
                 StartPoint& start);
