// SPDX-License-Identifier: GPL-2.0-or-later
// The nine clicks of the placement over scripted window events: order, what a
// press and a release are, the fourth segment drawn, the square and the titles.

#include "placement/placement.hpp"
#include "placement/pointer.hpp"
#include "surface/surface.hpp"
#include "tests/support/fake_terminal.hpp"
#include "tests/support/program_end.hpp"
#include "window/window.hpp"
#include "window/window_script.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kLeft = 1;
constexpr std::uint8_t kRight = 2;

using Script = std::vector<WindowEvent>;

// A mouse point; the placement stores it 4 to the left and above.
struct At {
    std::int32_t x, y;
};

void Append(Script& script, const Script& more) {
    script.insert(script.end(), more.begin(), more.end());
}

Script Click(At p) {
    return {MoveMouseTo(p.x, p.y), Press(kLeft, p.x, p.y), Release(kLeft, p.x, p.y)};
}

// Nine clicks at distinct points, well inside a 160 x 100 picture.
const At kNine[9] = {{20, 20}, {60, 20},  {20, 50},  {60, 50}, {20, 80},
                     {60, 80}, {100, 20}, {140, 80}, {120, 50}};

Script NineClicks(const At (&points)[9]) {
    Script script;
    for (const At& p : points) {
        Append(script, Click(p));
    }
    return script;
}

struct Placed {
    SegmentTable segments;
    StartPoint start;
};

// What the placement works with, as a run holds it: the console (opened only
// where a test asks), the headless window, the surface it shows and the pointer.
struct Scene {
    Console console;
    Window window;
    Surface surface;
    Pointer pointer;
};

Placed RunPlacement(Scene& scene, Script script, std::int32_t width = 160,
                    std::int32_t height = 100, const PlacementGuide* guide = nullptr) {
    ScriptWindowEvents(scene.window, std::move(script));
    InitGraph(scene.surface, scene.window, scene.console, width, height, "vt_conv: test.bmp");
    Placed placed;
    // The clicks, then the fourth segment's line, as the conversion runs them.
    PlaceLayout(scene.pointer, scene.window, scene.console, width, height, placed.segments,
                placed.start, guide);
    DrawFourthSegment(scene.surface, placed.segments[3]);
    return placed;
}

// The nine stored points in click order.
std::vector<std::pair<int, int>> Points(const Placed& placed) {
    std::vector<std::pair<int, int>> points;
    for (const Segment& s : placed.segments) {
        points.push_back({s.x1, s.y1});
        points.push_back({s.x2, s.y2});
    }
    points.push_back({placed.start.x, placed.start.y});
    return points;
}

std::vector<std::pair<int, int>> Stored(const At (&points)[9]) {
    std::vector<std::pair<int, int>> stored;
    for (const At& p : points) {
        stored.push_back({p.x - 4, p.y - 4});
    }
    return stored;
}

int DrawnCount(const Surface& surface) {
    int count = 0;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            count += GetPixel(surface, x, y) != 0 ? 1 : 0;
        }
    }
    return count;
}

TEST(PlacementClicks, FillTheSegmentsAndTheStartInClickOrder) {
    Scene scene;
    const Placed placed = RunPlacement(scene, NineClicks(kNine));
    EXPECT_EQ(Points(placed), Stored(kNine));
    // Every scripted event was used and nothing more was waited for.
    EXPECT_EQ(HeadlessWindow(scene.window).eventsTaken, 27u);
}

// The first click made with other buttons about, or with the left one held
// on: the point it stores, and clicks 2 to 9, plain ones, each taken as made.
TEST(PlacementClicks, OnlyANewPressOfTheLeftButtonAloneAndItsReleaseMakeAClick) {
    constexpr std::uint8_t kMiddle = 4;
    const struct {
        const char* name;
        Script firstClick;
        std::pair<int, int> stored; // the first point
        // Events taken with the square hidden (those of a release wait): from
        // hiddenFrom up to, not including, hiddenTo.
        std::size_t hiddenFrom = 0, hiddenTo = 0;
    } cases[] = {
        {"the left pressed with the right held is no press until the right is let go",
         {MoveMouseTo(30, 30), Press(kRight, 30, 30), Press(kLeft, 30, 30), MoveMouseTo(40, 45),
          Release(kRight, 40, 45), Release(kLeft, 40, 45)},
         {36, 41}},
        {"other buttons alone or with the left are no press",
         {MoveMouseTo(30, 30), Press(kMiddle, 30, 30), Release(kMiddle, 30, 30),
          Press(kRight, 31, 30), Release(kRight, 31, 30), Press(kMiddle, 32, 30),
          Press(kLeft, 32, 30), Release(kLeft, 32, 30), Release(kMiddle, 32, 30),
          MoveMouseTo(33, 34), Press(kLeft, 33, 34), Release(kLeft, 33, 34)},
         {29, 30}},
        // After the press at (30, 30): left up with right held (2), left down
        // again at (50, 50) (12), right up (1). Had the click ended at code 2,
        // that last state would be taken as click 2 at (50, 50). The whole
        // release wait runs with the square hidden.
        {"releasing the left with the right held does not end the click",
         {MoveMouseTo(30, 30), Press(kLeft, 30, 30), Press(kRight, 30, 30), Release(kLeft, 30, 30),
          MoveMouseTo(50, 50), Press(kLeft, 50, 50), Release(kRight, 50, 50),
          Release(kLeft, 50, 50)},
         {26, 26},
         2,
         8},
        {"a left button held at the start is the first press",
         {Press(kLeft, 25, 35), Release(kLeft, 25, 35)},
         {21, 31}},
        // A left button held on from click 1 into the next wait must not count again.
        {"every click needs a new press",
         {MoveMouseTo(25, 35), Press(kLeft, 25, 35), MoveMouseTo(26, 35), MoveMouseTo(27, 35),
          Release(kLeft, 27, 35)},
         {21, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script script = c.firstClick;
        for (int i = 1; i < 9; ++i) {
            Append(script, Click(kNine[i]));
        }
        Scene scene;
        const Placed placed = RunPlacement(scene, script);
        const std::vector<std::pair<int, int>> points = Points(placed);
        EXPECT_EQ(points[0], c.stored);
        for (std::size_t i = 1; i < 9; ++i) {
            EXPECT_EQ(points[i], Stored(kNine)[i]) << "click " << i + 1;
        }
        const std::vector<bool>& visible = HeadlessWindow(scene.window).squareVisibleAtEvent;
        ASSERT_GE(visible.size(), c.hiddenTo);
        for (std::size_t i = c.hiddenFrom; i < c.hiddenTo; ++i) {
            EXPECT_FALSE(visible[i]) << "event " << i;
        }
    }
}

TEST(PlacementClicks, MotionWhileHeldDoesNotMoveThePoint) {
    Script script;
    for (int i = 0; i < 9; ++i) {
        const At p = kNine[i];
        Append(script,
               {MoveMouseTo(p.x, p.y), Press(kLeft, p.x, p.y), MoveMouseTo(p.x + 7, p.y + 3),
                MoveMouseTo(p.x + 9, p.y - 5), Release(kLeft, p.x + 9, p.y - 5)});
    }
    Scene scene;
    const Placed placed = RunPlacement(scene, script);
    EXPECT_EQ(Points(placed), Stored(kNine));
}

TEST(PlacementClicks, PositionsStayWithinThePictureLessTheSquare) {
    // 640 x 480: x from 0 to 632, y from 0 to 472.
    const At corners[9] = {{0, 0},     {639, 479}, {2, 479},   {639, 1},  {700, -20},
                           {-30, 900}, {3, 3},     {636, 476}, {320, 240}};
    Scene scene;
    const Placed placed = RunPlacement(scene, NineClicks(corners), 640, 480);
    const std::vector<std::pair<int, int>> expected = {
        {0, 0}, {632, 472}, {0, 472}, {632, 0}, {632, 0}, {0, 472}, {0, 0}, {632, 472}, {316, 236}};
    EXPECT_EQ(Points(placed), expected);
    // The drawn line's ends lie 4 in from the picture's corners.
    EXPECT_EQ(GetPixel(scene.surface, 4, 4), MarkColour);
    EXPECT_EQ(GetPixel(scene.surface, 636, 476), MarkColour);
}

TEST(PlacementClicks, APictureUnderEightPixelsHoldsEveryPointAtZero) {
    const At anywhere[9] = {{5, 4}, {1, 1}, {6, 4}, {0, 0}, {3, 2}, {5, 5}, {4, 3}, {6, 0}, {2, 5}};
    Scene scene;
    const Placed placed = RunPlacement(scene, NineClicks(anywhere), 7, 6);
    for (const auto& point : Points(placed)) {
        EXPECT_EQ(point, (std::pair<int, int>{0, 0}));
    }
}

TEST(PlacementDrawing, OnlyTheFourthSegmentIsDrawnAtTheCentresClicked) {
    const struct {
        const char* name;
        At first, second;
        int pixels; // the line's length in pixels
    } cases[] = {
        {"across", {100, 20}, {140, 80}, 61},
        {"leftwards", {140, 30}, {100, 30}, 41},
        {"both ends at one place", {90, 60}, {90, 60}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        At points[9];
        std::copy(std::begin(kNine), std::end(kNine), points);
        points[6] = c.first;
        points[7] = c.second;
        Scene scene;
        const Placed placed = RunPlacement(scene, NineClicks(points));
        // Stored without the 4; drawn with it.
        EXPECT_EQ(placed.segments[3].x1, c.first.x - 4);
        EXPECT_EQ(placed.segments[3].y2, c.second.y - 4);
        EXPECT_EQ(GetPixel(scene.surface, c.first.x, c.first.y), MarkColour);
        EXPECT_EQ(GetPixel(scene.surface, c.second.x, c.second.y), MarkColour);
        EXPECT_EQ(GetPixel(scene.surface, c.first.x - 4, c.first.y - 4), 0);
        EXPECT_EQ(DrawnCount(scene.surface), c.pixels);
        EXPECT_EQ(scene.surface.colour, MarkColour);
        // Segments 1 to 3 leave the picture as it was.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(GetPixel(scene.surface, points[i].x, points[i].y), 0) << "click " << i + 1;
        }
    }
}

TEST(PlacementCursor, IsShownWhileWaitingForAPressAndHiddenWhileDrawing) {
    Scene scene;
    const Placed placed = RunPlacement(scene, NineClicks(kNine));
    const HeadlessRecord& window = HeadlessWindow(scene.window);
    // Shown for each click's press wait and hidden after it, nine times over.
    std::vector<bool> expectedChanges;
    for (int i = 0; i < 9; ++i) {
        expectedChanges.push_back(true);
        expectedChanges.push_back(false);
    }
    EXPECT_EQ(window.squareChanges, expectedChanges);
    // Each click is three events: motion and press taken while shown; the
    // release hidden for clicks 1 to 8 and shown for click 9.
    std::vector<bool> expectedAtEvents;
    for (int i = 0; i < 9; ++i) {
        expectedAtEvents.insert(expectedAtEvents.end(), {true, true, i == 8});
    }
    EXPECT_EQ(window.squareVisibleAtEvent, expectedAtEvents);
    EXPECT_FALSE(window.markedStaleWhileSquareShown) << "drew on the surface with the square shown";
    EXPECT_FALSE(window.squareVisible);
    EXPECT_EQ(placed.start.x, 116);
}

TEST(PlacementGuidance, TheTitleNamesTheNextClick) {
    Scene scene;
    RunPlacement(scene, NineClicks(kNine));
    const std::vector<std::string> expected = {
        "vt_conv: test.bmp",
        "vt_conv: test.bmp - click 1 of 9: segment 1, first end",
        "vt_conv: test.bmp - click 2 of 9: segment 1, second end",
        "vt_conv: test.bmp - click 3 of 9: segment 2, first end",
        "vt_conv: test.bmp - click 4 of 9: segment 2, second end",
        "vt_conv: test.bmp - click 5 of 9: segment 3, first end",
        "vt_conv: test.bmp - click 6 of 9: segment 3, second end",
        "vt_conv: test.bmp - click 7 of 9: segment 4, first end",
        "vt_conv: test.bmp - click 8 of 9: segment 4, second end",
        "vt_conv: test.bmp - click 9 of 9: start position",
    };
    EXPECT_EQ(HeadlessWindow(scene.window).titles, expected);
}

// A Ctrl-C typed while the window is up is not acted on there (the run ends
// at the laps question), but the strip says so at once and from then on; the
// key stays for the console.
TEST(PlacementGuidance, ABreakRequestedMeanwhileIsShownInTheStrip) {
    const std::string notice =
        "Break requested: the run ends at the laps question; close the window to end now";
    Scene quietScene;
    FakeTerminal quiet;
    OpenFakeTerminalOn(quiet, quietScene.console, "");
    RunPlacement(quietScene, NineClicks(kNine));
    for (const std::string& status : HeadlessWindow(quietScene.window).statuses) {
        EXPECT_NE(status, notice) << "no break was asked for";
    }
    CloseFakeTerminal(quiet);

    Scene scene;
    FakeTerminal terminal;
    OpenFakeTerminalOn(terminal, scene.console, "\x03");
    RunPlacement(scene, NineClicks(kNine));
    const std::vector<std::string>& statuses = HeadlessWindow(scene.window).statuses;
    const auto shown = std::find(statuses.begin(), statuses.end(), notice);
    ASSERT_NE(shown, statuses.end());
    EXPECT_EQ(shown - statuses.begin(), 1) << "shown at the first event after the first step";
    for (auto later = shown; later != statuses.end() - 1; ++later) {
        EXPECT_EQ(*later, notice) << "a later step replaced the notice";
    }
    EXPECT_TRUE(BreakIsPending(scene.console)) << "the Ctrl-C was kept for the console";
    CloseFakeTerminal(terminal);
}

TEST(PlacementGuidance, PlacedPointsAndSegmentsAreShownAfterEachClick) {
    Scene scene;
    RunPlacement(scene, NineClicks(kNine));
    const auto& history = HeadlessWindow(scene.window).markHistory;
    ASSERT_EQ(history.size(), 9u);
    // After click 3: segment 1 whole, and segment 2's first end as a point.
    ASSERT_EQ(history[2].size(), 2u);
    EXPECT_EQ(history[2][0].x1, 16);
    EXPECT_EQ(history[2][0].x2, 56);
    EXPECT_EQ(history[2][1].x1, history[2][1].x2);
    EXPECT_EQ(history[2][1].y1, 46);
    EXPECT_EQ(history[2][1].y2, 46);
    // After click 9: four segments and the start point.
    ASSERT_EQ(history[8].size(), 5u);
    EXPECT_EQ(history[8][3].x1, 96);
    EXPECT_EQ(history[8][3].y2, 76);
    EXPECT_EQ(history[8][4].x1, 116);
    EXPECT_EQ(history[8][4].y1, 46);
    EXPECT_EQ(history[8][4].x2, 116);
}

Script RightClick() {
    return {Press(kRight, 5, 5), Release(kRight, 5, 5)};
}

// Undo cases: each script holds misplaced points taken back again, and must
// give the very placement of the nine intended clicks.
struct UndoCase {
    const char* name;
    Script script;
    std::size_t undos;     // undos that took a point back
    std::size_t idleUndos; // undos with nothing placed, which change nothing
};

std::vector<UndoCase> UndoCases() {
    const At wrong = {150, 90};
    std::vector<UndoCase> cases;
    {
        // A misplaced third click, taken back by a right-button click.
        Script script;
        for (int i = 0; i < 9; ++i) {
            if (i == 2) {
                Append(script, Click(wrong));
                Append(script, RightClick());
            }
            Append(script, Click(kNine[i]));
        }
        cases.push_back({"right click after a misplaced point", script, 1, 0});
    }
    {
        // Two points misplaced, both taken back by Backspace.
        Script script;
        for (int i = 0; i < 9; ++i) {
            if (i == 4) {
                Append(script, Click(wrong));
                Append(script, Click({wrong.x - 9, wrong.y - 9}));
                script.push_back(UndoKey());
                script.push_back(UndoKey());
            }
            Append(script, Click(kNine[i]));
        }
        cases.push_back({"Backspace twice", script, 2, 0});
    }
    {
        // The eighth point misplaced: segment 4 must be drawn through the
        // point clicked afterwards only.
        Script script;
        for (int i = 0; i < 9; ++i) {
            if (i == 7) {
                Append(script, Click({10, 90}));
                Append(script, RightClick());
            }
            Append(script, Click(kNine[i]));
        }
        cases.push_back({"the eighth point taken back", script, 1, 0});
    }
    {
        // Undo with nothing placed yet does nothing; back over a whole segment.
        Script script = RightClick();
        script.push_back(UndoKey());
        for (int i = 0; i < 4; ++i) {
            Append(script, Click(kNine[i]));
        }
        for (int i = 0; i < 3; ++i) {
            Append(script, RightClick());
        }
        for (int i = 1; i < 9; ++i) {
            Append(script, Click(kNine[i]));
        }
        cases.push_back({"back to the first point, and none before it", script, 3, 2});
    }
    return cases;
}

TEST(PlacementUndo, TakesBackPointsAndGivesThePlacementOfTheIntendedClicks) {
    Scene scene;
    RunPlacement(scene, NineClicks(kNine));
    const int intendedPixels = DrawnCount(scene.surface);
    for (const UndoCase& c : UndoCases()) {
        SCOPED_TRACE(c.name);
        const Placed placed = RunPlacement(scene, c.script);
        EXPECT_EQ(Points(placed), Stored(kNine));
        // The surface holds the intended fourth segment alone.
        EXPECT_EQ(DrawnCount(scene.surface), intendedPixels);
        EXPECT_EQ(GetPixel(scene.surface, kNine[6].x, kNine[6].y), MarkColour);
        EXPECT_EQ(GetPixel(scene.surface, 10, 90), 0);
        // Each undo showed the marks anew and named the click that comes next again.
        const HeadlessRecord& window = HeadlessWindow(scene.window);
        EXPECT_EQ(window.markHistory.size(), 9u + c.undos * 2);
        // One step line a wait, and the last one when all are placed.
        EXPECT_EQ(window.statuses.size(), 9u + c.undos * 2 + c.idleUndos + 1);
    }
}

TEST(PlacementUndo, AfterAnUndoTheStripAndTitleNameThePointAgain) {
    Script script = Click(kNine[0]);
    Append(script, Click(kNine[1]));
    script.push_back(UndoKey());
    for (int i = 1; i < 9; ++i) {
        Append(script, Click(kNine[i]));
    }
    Scene scene;
    RunPlacement(scene, script);
    const HeadlessRecord& window = HeadlessWindow(scene.window);
    ASSERT_GE(window.statuses.size(), 4u);
    EXPECT_EQ(window.statuses[0], "Click 1 of 9: segment 1, first end");
    EXPECT_EQ(window.statuses[1], "Click 2 of 9: segment 1, second end");
    EXPECT_EQ(window.statuses[2], "Click 3 of 9: segment 2, first end");
    EXPECT_EQ(window.statuses[3], "Click 2 of 9: segment 1, second end");
    EXPECT_EQ(window.titles[4], "vt_conv: test.bmp - click 2 of 9: segment 1, second end");
    // After the undo only the first end is shown, as a lone point.
    ASSERT_GE(window.markHistory.size(), 3u);
    ASSERT_EQ(window.markHistory[2].size(), 1u);
    EXPECT_FALSE(window.markHistory[2][0].whole);
    EXPECT_EQ(window.markHistory[2][0].x2, window.markHistory[2][0].x1);
}

TEST(PlacementUndo, ARightClickWithAnotherButtonHeldIsNoUndo) {
    // Right pressed, left pressed and let go, right let go: neither a press
    // (the left came with the right held) nor an undo (not the right alone).
    Script script = Click(kNine[0]);
    Append(script,
           {Press(kRight, 5, 5), Press(kLeft, 5, 5), Release(kLeft, 5, 5), Release(kRight, 5, 5)});
    constexpr std::uint8_t kMiddle = 4;
    Append(script, {Press(kRight, 5, 5), Press(kMiddle, 5, 5), Release(kRight, 5, 5),
                    Release(kMiddle, 5, 5)});
    for (int i = 1; i < 9; ++i) {
        Append(script, Click(kNine[i]));
    }
    Scene scene;
    const Placed placed = RunPlacement(scene, script);
    EXPECT_EQ(Points(placed), Stored(kNine));
    EXPECT_EQ(HeadlessWindow(scene.window).markHistory.size(), 9u);
}

// A start the track cannot keep (x or y of 1024 or more: it keeps the start
// times 64 in 16 bits) is not taken: the strip says why until the next
// point, and a start that it can keep is then taken exactly.
TEST(PlacementStart, AStartBeyondWhatTheTrackHoldsIsNotTaken) {
    struct Case {
        const char* what;
        At refused; // the mouse at the refused click; the stored start is 4 up and left
        const char* reason;
    };
    const Case cases[] = {
        {"x of 1024", {1028, 44}, "the start (1024, 40)"},
        {"x of 1100", {1104, 44}, "the start (1100, 40)"},
        {"y of 1024", {44, 1028}, "the start (40, 1024)"},
        {"both far", {1190, 1090}, "the start (1186, 1086)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        for (int i = 0; i < 8; ++i) {
            Append(script, Click(kNine[i]));
        }
        Append(script, Click(c.refused));
        // The pointer may still go there: a move alone changes nothing.
        script.push_back(MoveMouseTo(1150, 1050));
        Scene scene;
        Append(script, Click({1020, 1027})); // stored (1016, 1023), kept exactly
        const Placed placed = RunPlacement(scene, script, 1200, 1100);
        EXPECT_EQ(placed.start.x, 1016);
        EXPECT_EQ(placed.start.y, 1023);
        const HeadlessRecord& window = HeadlessWindow(scene.window);
        // Nine points placed: the refused click shows no mark.
        EXPECT_EQ(window.markHistory.size(), 9u);
        const std::string notTaken = std::string("Not taken: ") + c.reason +
                                     " is beyond what a track holds: it keeps the start in 1/64 "
                                     "pixels in 16 bits, so x and y run from 0 to 1023";
        const std::vector<std::string>& statuses = window.statuses;
        const auto shown = std::find(statuses.begin(), statuses.end(), notTaken);
        ASSERT_NE(shown, statuses.end()) << statuses.back();
        EXPECT_EQ(*(shown - 1), "Click 9 of 9: start position");
        EXPECT_EQ(statuses.back(), "All nine points placed: the window closes");
        EXPECT_EQ(window.titles.back(),
                  "vt_conv: test.bmp - click 9 of 9: start position (the last one was not taken)");
    }
}

TEST(PlacementStart, AnUndoAfterARefusedStartShowsTheStepAgain) {
    Script script;
    for (int i = 0; i < 8; ++i) {
        Append(script, Click(kNine[i]));
    }
    Append(script, Click({1104, 44}));
    script.push_back(UndoKey());
    Append(script, Click(kNine[7]));
    Append(script, Click(kNine[8]));
    Scene scene;
    const Placed placed = RunPlacement(scene, script, 1200, 1100);
    EXPECT_EQ(Points(placed), Stored(kNine));
    const std::vector<std::string>& statuses = HeadlessWindow(scene.window).statuses;
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[statuses.size() - 3], "Click 8 of 9: segment 4, second end");
}

TEST(PlacementGuidance, TheNinthClickIsShownForHalfASecondBeforeTheWindowCloses) {
    Scene scene;
    RunPlacement(scene, NineClicks(kNine));
    const HeadlessRecord& window = HeadlessWindow(scene.window);
    EXPECT_EQ(window.shownForMs, std::vector<int>{500});
    // With the start point among the marks, and no click more taken.
    ASSERT_FALSE(window.markHistory.empty());
    EXPECT_EQ(window.markHistory.back().back().segment, 0);
    EXPECT_EQ(window.eventsTaken, 27u);
}

TEST(PlacementGuidance, TheLastPlacementIsShownAsAGuideAndNothingIsTakenFromIt) {
    PlacementGuide guide;
    guide.segments = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    guide.start = {17, 18};
    Scene scene;
    const Placed placed = RunPlacement(scene, NineClicks(kNine), 160, 100, &guide);
    EXPECT_EQ(Points(placed), Stored(kNine));
    const HeadlessRecord& window = HeadlessWindow(scene.window);
    ASSERT_EQ(window.markHistory.size(), 10u);
    // Before the first click: the guide alone, four whole segments and the start.
    const std::vector<PlacedMark>& first = window.markHistory[0];
    ASSERT_EQ(first.size(), 5u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(first[i].guide);
        EXPECT_TRUE(first[i].whole);
        EXPECT_EQ(first[i].segment, i < 4 ? static_cast<int>(i) + 1 : 0);
    }
    EXPECT_EQ(first[2].x1, 9);
    EXPECT_EQ(first[2].y2, 12);
    EXPECT_EQ(first[4].x1, 17);
    // It stays behind the placed points to the end.
    const std::vector<PlacedMark>& last = window.markHistory.back();
    ASSERT_EQ(last.size(), 10u);
    EXPECT_FALSE(last[0].guide);
    EXPECT_EQ(last[4].segment, 0);
    EXPECT_FALSE(last[4].guide);
    EXPECT_TRUE(last[9].guide);
}

TEST(PlacementClose, ClosingTheWindowMidwayEndsTheRunWithStatus255) {
    EXPECT_EXIT(RunAsProgram([&] {
                    Script script;
                    for (int i = 0; i < 3; ++i) {
                        Append(script, Click(kNine[i]));
                    }
                    // The script running out gives a Close event.
                    Scene scene;
                    RunPlacement(scene, script);
                    std::exit(0);
                }),
                testing::ExitedWithCode(255),
                "vt_conv: the picture's window was closed: no track file was written");
}

} // namespace
