// The nine clicks that place the four segments and the start point: two ends
// for each segment in turn, then the start. Only the fourth segment is drawn
// into the picture, so that it becomes part of the encoded track.

#include "placement/placement.hpp"

#include "placement/pointer.hpp"
#include "surface/surface.hpp"
#include "surface/window.hpp"

#include <string>
#include <vector>

namespace {

constexpr int kClicks = 9;
// The position names the square's top-left corner; the user clicked its centre.
constexpr std::int16_t kSquareCentre = 4;
constexpr std::int32_t kSquareSize = 8;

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

std::int16_t Low16(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

void DrawFourthSegment(const Segment& s) {
    SetColor(MarkColour);
    Line(Low16(s.x1 + kSquareCentre), Low16(s.y1 + kSquareCentre), Low16(s.x2 + kSquareCentre),
         Low16(s.y2 + kSquareCentre));
}

} // namespace

void PlaceLayout(std::int32_t width, std::int32_t height, SegmentTable& segments,
                 StartPoint& start) {
    MouseReset();
    MouseRange(0, 0, Low16(width - kSquareSize), Low16(height - kSquareSize));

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

    DrawFourthSegment(segments[3]);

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
