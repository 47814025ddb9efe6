// SPDX-License-Identifier: GPL-2.0-or-later
// The nine clicks that place the four segments and the start point: two ends
// for each segment in turn, then the start, any of them taken back again by
// Backspace or a right-button click; and the line of the fourth segment, the
// only one drawn into the picture, so that it becomes part of the track.

#include "placement/placement.hpp"

#include "base/track_geometry.hpp"
#include "base/track_layout.hpp"
#include "base/words.hpp"
#include "console/questions.hpp"
#include "placement/pointer.hpp"
#include "surface/surface.hpp"
#include "window/window.hpp"

#include <array>
#include <string>
#include <vector>

namespace {

constexpr int kClicks = 9;
constexpr int kStartClick = 9;
// The last click is shown, the start marker in place, before the window goes.
constexpr int kLastClickShownMs = 500;

enum class Action { Place, Undo };

struct Point {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// The nine points in click order: the ends of segments 1 to 4, then the start.
using Points = std::array<Point, kClicks>;

// Shown in the strip once a break has been asked for while the window is up.
constexpr const char* kBreakNotice =
    "Break requested: the run ends at the laps question; close the window to end now";

// One placement under way: the parts of the run it works with.
struct Placing {
    Pointer& pointer;
    Window& window;
    Console& console;
    bool breakShown = false; // the break notice is in the strip: it stays there from then on
};

// Shows the break notice in the strip the first time a break is seen pending.
void ShowBreakIfRequested(Placing& placing) {
    if (!placing.breakShown && BreakIsPending(placing.console)) {
        placing.breakShown = true;
        SetWindowStatus(placing.window, kBreakNotice);
    }
}

// Waits for the next action. A press is the left button alone; the left one
// together with another is not. An undo is the undo key, or a click of the
// right button with no other button held from its press to its release.
Action WaitForAction(Placing& placing) {
    // The right button's click so far: not begun, alone, or joined by another.
    enum { kNoRightClick, kRightAlone, kRightJoined } right = kNoRightClick;
    for (;;) {
        const std::uint8_t code = MouseButtons(placing.pointer);
        ShowBreakIfRequested(placing);
        if (UndoKeyPressed(placing.pointer)) {
            return Action::Undo;
        }
        if (code == 1) {
            return Action::Place;
        }
        if (code == 0) {
            if (right == kRightAlone) {
                return Action::Undo;
            }
            right = kNoRightClick;
        } else if (code == 2) {
            right = right == kNoRightClick ? kRightAlone : right;
        } else {
            right = kRightJoined;
        }
    }
}

// A click ends only when every button is up.
void WaitForRelease(Placing& placing) {
    while (MouseButtons(placing.pointer) != 0) {
    }
}

// The title and the status strip name the click that comes next; after a
// start that was not taken, the strip says why until the next point.
void ShowNextClick(Placing& placing, int click, const std::string& notTaken) {
    const std::string step = StepText(click);
    SetWindowTitle(placing.window,
                   notTaken.empty() ? step : step + " (the last one was not taken)");
    std::string status = step;
    status[0] = 'C';
    SetWindowStatus(placing.window, placing.breakShown ? kBreakNotice
                                    : notTaken.empty() ? status
                                                       : notTaken);
}

void AppendMarks(std::vector<PlacedMark>& marks, const Points& points, int placed, bool guide) {
    for (int end = 0; end < placed && end < 8; end += 2) {
        const Point first = points[static_cast<std::size_t>(end)];
        const bool whole = end + 1 < placed;
        const Point second = whole ? points[static_cast<std::size_t>(end + 1)] : first;
        marks.push_back(
            PlacedMark{first.x, first.y, second.x, second.y, end / 2 + 1, whole, guide});
    }
    if (placed == kClicks) {
        const Point start = points[kStartClick - 1];
        marks.push_back(PlacedMark{start.x, start.y, start.x, start.y, 0, true, guide});
    }
}

// Shows what has been placed so far over the picture (whole segments, a lone
// first end, the start point) and the guide behind it.
void ShowPlaced(Window& window, const Points& points, int placed, const Points* guide) {
    std::vector<PlacedMark> marks;
    AppendMarks(marks, points, placed, false);
    if (guide != nullptr) {
        AppendMarks(marks, *guide, kClicks, true);
    }
    SetPlacedMarks(window, marks);
}

Points PointsOf(const SegmentTable& segments, StartPoint start) {
    Points points;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        points[2 * i] = Point{segments[i].x1, segments[i].y1};
        points[2 * i + 1] = Point{segments[i].x2, segments[i].y2};
    }
    points[kStartClick - 1] = Point{start.x, start.y};
    return points;
}

} // namespace

std::string StepText(int click) {
    std::string text = "click " + std::to_string(click) + " of " + std::to_string(kClicks) + ": ";
    if (click == kStartClick) {
        return text + "start position";
    }
    const int segment = (click + 1) / 2;
    return text + "segment " + std::to_string(segment) +
           (click % 2 == 0 ? ", second end" : ", first end");
}

// The line runs through the centres clicked, 4 right of and below the stored
// positions, the sums kept to 16 bits.
void DrawFourthSegment(Surface& surface, const Segment& s) {
    SetColor(surface, MarkColour);
    Line(surface, SignedLow16(s.x1 + kPointerSquareCentre),
         SignedLow16(s.y1 + kPointerSquareCentre), SignedLow16(s.x2 + kPointerSquareCentre),
         SignedLow16(s.y2 + kPointerSquareCentre));
}

void PlaceLayout(Pointer& pointer, Window& window, Console& console, std::int32_t width,
                 std::int32_t height, SegmentTable& segments, StartPoint& start,
                 const PlacementGuide* guide) {
    Placing placing{pointer, window, console};
    MouseReset(pointer, window, width, height);
    MouseRange(pointer, 0, 0, SignedLow16(width - kPointerSquareSize),
               SignedLow16(height - kPointerSquareSize));
    Points guidePoints;
    if (guide != nullptr) {
        guidePoints = PointsOf(guide->segments, guide->start);
        ShowPlaced(window, guidePoints, 0, &guidePoints);
    }
    const Points* shownGuide = guide != nullptr ? &guidePoints : nullptr;

    Points points;
    int placed = 0;
    std::string notTaken; // why the last click was not taken, until the next point
    while (placed < kClicks) {
        const int click = placed + 1;
        ShowNextClick(placing, click, notTaken);
        // The square is shown while waiting; a segment end's is hidden from the
        // press until the release, the start's stays shown until the release.
        MouseCursor(pointer, 1);
        if (WaitForAction(placing) == Action::Undo) {
            notTaken.clear();
            if (placed > 0) {
                --placed;
                ShowPlaced(window, points, placed, shownGuide);
            }
            continue;
        }
        if (click != kStartClick) {
            MouseCursor(pointer, 0);
        }
        Point& point = points[static_cast<std::size_t>(placed)];
        MousePosition(pointer, point.x, point.y);
        // A start the track cannot keep would be stored as another place:
        // the click is not counted, and the strip says why.
        const std::string problem =
            click == kStartClick ? StartPositionProblem(point.x, point.y) : "";
        if (!problem.empty()) {
            notTaken = "Not taken: " + problem;
            WaitForRelease(placing);
            continue;
        }
        notTaken.clear();
        ++placed;
        ShowPlaced(window, points, placed, shownGuide);
        WaitForRelease(placing);
    }
    MouseCursor(pointer, 0);
    SetWindowStatus(window, "All nine points placed: the window closes");
    ShowWindowFor(window, kLastClickShownMs);

    for (std::size_t i = 0; i < segments.size(); ++i) {
        segments[i] =
            Segment{points[2 * i].x, points[2 * i].y, points[2 * i + 1].x, points[2 * i + 1].y};
    }
    start = StartPoint{points[kStartClick - 1].x, points[kStartClick - 1].y};
}
