// SPDX-License-Identifier: GPL-2.0-or-later
// The nine clicks that place the four segments and the start point.
#pragma once

#include "base/track_geometry.hpp"
#include "console/questions.hpp"
#include "placement/pointer.hpp"
#include "surface/surface.hpp"

#include <cstdint>
#include <string>

// A placement made before, shown faintly while the new one is clicked.
struct PlacementGuide {
    SegmentTable segments{};
    StartPoint start{};
};

// The click that comes next in words, "click 5 of 9: segment 3, first end":
// the window's title and status strip, and the web page's status line.
std::string StepText(int click);

// Fills the table and the start point by nine clicks on the picture's window,
// through the run's pointer; Backspace or a right-button click takes back the
// last point placed. A break asked for on the console meanwhile is shown in
// the window. With a guide, its segments and start are shown as well, as a
// guide only.
void PlaceLayout(Pointer& pointer, Window& window, Console& console, std::int32_t width,
                 std::int32_t height, SegmentTable& segments, StartPoint& start,
                 const PlacementGuide* guide = nullptr);
// Draws the fourth segment into the surface in MarkColour, so that it becomes
// part of the encoded track; the other three are only stored.
void DrawFourthSegment(Surface& surface, const Segment& fourth);
