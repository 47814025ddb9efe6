// SPDX-License-Identifier: GPL-2.0-or-later
// The nine clicks that place the four segments and the start point: two ends
// for each segment in turn, then the start; and the line of the fourth segment,
// the only one drawn into the picture, so that it becomes part of the track.

#include "placement/placement.hpp"

#include "base/track_geometry.hpp"
#include "base/words.hpp"
#include "placement/pointer.hpp"
#include "surface/surface.hpp"
#include "surface/window.hpp"

#include <string>
#include <vector>

namespace {

constexpr int kClicks = 9;

// A press is the left button alone; the left one together with another is not.
void WaitForPress() {
    while (MouseButtons() != 1) {
    }
}

// A click ends only when every button is up.
void WaitForRelease() {
    while (MouseButtons() != 0) {
    }
}

void ShowNextClick(int click, const std::string& what) {
    SetWindowTitle("click " + std::to_string(click) + " of " + std::to_string(kClicks) + ": " +
                   what);
}

void ShowSegmentEnd(int segment, bool secondEnd) {
    const int click = 2 * segment - 1 + (secondEnd ? 1 : 0);
    ShowNextClick(click, "segment " + std::to_string(segment) +
                             (secondEnd ? ", second end" : ", first end"));
}

// Shows what has been placed so far over the picture: whole segments, a lone
// first end, and the start point.
void ShowPlaced(const SegmentTable& segments, int endsPlaced, const StartPoint* start) {
    std::vector<PlacedMark> marks;
    for (int end = 0; end < endsPlaced; end += 2) {
        const Segment& s = segments[static_cast<std::size_t>(end / 2)];
        if (end + 1 < endsPlaced) {
            marks.push_back(PlacedMark{s.x1, s.y1, s.x2, s.y2});
        } else {
            marks.push_back(PlacedMark{s.x1, s.y1, s.x1, s.y1});
        }
    }
    if (start != nullptr) {
        marks.push_back(PlacedMark{start->x, start->y, start->x, start->y});
    }
    SetPlacedMarks(marks);
}

// One click of a segment end: the square is shown while waiting for the press
// and hidden from the press on; the point is where the pointer was at the press.
void PlaceSegmentEnd(std::int16_t& x, std::int16_t& y) {
    MouseCursor(1);
    WaitForPress();
    MouseCursor(0);
    MousePosition(x, y);
}

} // namespace

// The line runs through the centres clicked, 4 right of and below the stored
// positions, the sums kept to 16 bits.
void DrawFourthSegment(const Segment& s) {
    SetColor(MarkColour);
    Line(SignedLow16(s.x1 + kPointerSquareCentre), SignedLow16(s.y1 + kPointerSquareCentre),
         SignedLow16(s.x2 + kPointerSquareCentre), SignedLow16(s.y2 + kPointerSquareCentre));
}

void PlaceLayout(std::int32_t width, std::int32_t height, SegmentTable& segments,
                 StartPoint& start) {
    MouseReset();
    MouseRange(0, 0, SignedLow16(width - kPointerSquareSize),
               SignedLow16(height - kPointerSquareSize));

    for (int i = 1; i <= 4; ++i) {
        Segment& s = segments[static_cast<std::size_t>(i - 1)];
        ShowSegmentEnd(i, false);
        PlaceSegmentEnd(s.x1, s.y1);
        ShowPlaced(segments, 2 * i - 1, nullptr);
        WaitForRelease();

        ShowSegmentEnd(i, true);
        PlaceSegmentEnd(s.x2, s.y2);
        ShowPlaced(segments, 2 * i, nullptr);
        WaitForRelease();
    }

    // The start point is read with the square still shown, and it stays shown
    // until the release.
    ShowNextClick(kClicks, "start position");
    MouseCursor(1);
    WaitForPress();
    MousePosition(start.x, start.y);
    ShowPlaced(segments, 8, &start);
    WaitForRelease();
    MouseCursor(0);
}
