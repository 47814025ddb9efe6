// SPDX-License-Identifier: GPL-2.0-or-later
// The window's own keys and clicks, with the real program on an X display:
// points taken back by Backspace and the right button, and the arrow keys
// that move the pointer by one picture pixel.

#include "tests/e2e/expected_track.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/picture_fixture.hpp"
#include "tests/e2e/runs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kRightButton = 3;

testing::AssertionResult Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    int status = 0;
    const testing::AssertionResult ran = RunTool(argv, output, status, 5000);
    if (!ran) {
        return ran;
    }
    if (status != 0) {
        return testing::AssertionFailure() << "xdotool " << args.front() << " failed: " << output;
    }
    return testing::AssertionSuccess();
}

// A key typed into the window under the pointer.
testing::AssertionResult TypeWindowKey(const std::string& key) {
    return Xdotool({"key", key});
}

// A click of the right button where the pointer is.
testing::AssertionResult RightClick() {
    return Xdotool(
        {"mousedown", std::to_string(kRightButton), "mouseup", std::to_string(kRightButton)});
}

void AnswerAndFinish(RunState& run) {
    ASSERT_TRUE(ExpectTerminal(run.child, kLapsPrompt));
    TypeKeys(run.child, "3\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kAnglePrompt));
    TypeKeys(run.child, "90\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kCommentPrompt));
    TypeKeys(run.child, "mended\r");
    ASSERT_TRUE(WaitForExit(run.child));
    ASSERT_EQ(run.child.exitStatus, kStatusDone) << DescribeChild(run.child);
}

Answers MendedAnswers(const std::string& name) {
    Answers answers;
    answers.trackName = name;
    answers.laps = 3;
    answers.startAngle = 90;
    answers.comment = "mended";
    return answers;
}

TEST_F(WindowRun, MisclicksTakenBackGiveTheTrackOfTheIntendedClicks) {
    const IndexPicture picture = SmallPicture();
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "small.bmp", picture));
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, "small.bmp", "mended"));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));

    ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run, 1, 2));
    // A misplaced third point, taken back by the right button.
    ASSERT_TRUE(ClickAt(run.window, 40, 30));
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 3));
    ASSERT_TRUE(RightClick());
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 2));
    ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run, 3, 5));
    // Two more, taken back by Backspace.
    ASSERT_TRUE(ClickAt(run.window, 8, 40));
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 6));
    ASSERT_TRUE(ClickAt(run.window, 60, 8));
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 7));
    ASSERT_TRUE(TypeWindowKey("BackSpace"));
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 6));
    ASSERT_TRUE(TypeWindowKey("BackSpace"));
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 5));
    ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run, 6, 7));
    // The eighth point misplaced: its segment would be drawn into the track.
    ASSERT_TRUE(ClickAt(run.window, 60, 44));
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 8));
    ASSERT_TRUE(RightClick());
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 7));
    ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run, 8, 9));
    ASSERT_NO_FATAL_FAILURE(AnswerAndFinish(run));

    ExpectTrackFile(run, "mended.89s",
                    ExpectedTrackFile(picture, PlainLayout(picture.width, picture.height),
                                      MendedAnswers("mended")));
}

TEST_F(WindowRun, ArrowKeysMoveThePointByOnePicturePixel) {
    const IndexPicture picture = SmallPicture();
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "small.bmp", picture));
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, "small.bmp", "keys"));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));

    // Onto (20, 14), then three right and two down: the point is (23, 16),
    // whatever screen pixel the mouse itself is on.
    ASSERT_TRUE(MovePointer(run.window, 20, 14));
    for (const char* key :
         {"Right", "Right", "Right", "Down", "Down", "Left", "Up", "Right", "Down"}) {
        ASSERT_TRUE(TypeWindowKey(key));
    }
    ASSERT_TRUE(PressButton(1));
    ASSERT_TRUE(ReleaseButton(1));
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 1));
    ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run, 2, 9));
    ASSERT_NO_FATAL_FAILURE(AnswerAndFinish(run));

    Layout layout = PlainLayout(picture.width, picture.height);
    layout.segments[0][0] = StoredPoint(23, 16, picture.width, picture.height);
    ExpectTrackFile(run, "keys.89s", ExpectedTrackFile(picture, layout, MendedAnswers("keys")));
}

TEST_F(WindowRun, OnAPictureShownSmallTheArrowKeysReachEveryPixel) {
    // 4000 x 3000 is shown at about a third: one screen pixel covers three
    // picture pixels, and the mouse alone cannot point at most of them.
    IndexPicture picture = BlankPicture(4000, 3000, 0);
    FillRect(picture, 16, 16, 3968, 2968, 15);
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "huge.bmp", picture));
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, "huge.bmp", "huge"));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
    const ShownPicture shown = ShownPictureOf(run.window);
    ASSERT_LT(shown.width * 2, picture.width);

    // Where the mouse lands, in picture pixels, and from there to the target.
    constexpr int kTargetX = 2001;
    constexpr int kTargetY = 1502;
    ASSERT_TRUE(MovePointer(run.window, kTargetX, kTargetY));
    const ClientPoint at = ClientPointOf(run.window, kTargetX, kTargetY);
    const int landedX = static_cast<int>(std::int64_t{at.x} * picture.width / shown.width);
    const int landedY = static_cast<int>(std::int64_t{at.y} * picture.height / shown.height);
    for (int x = landedX; x != kTargetX; x += kTargetX > landedX ? 1 : -1) {
        ASSERT_TRUE(TypeWindowKey(kTargetX > landedX ? "Right" : "Left"));
    }
    for (int y = landedY; y != kTargetY; y += kTargetY > landedY ? 1 : -1) {
        ASSERT_TRUE(TypeWindowKey(kTargetY > landedY ? "Down" : "Up"));
    }
    ASSERT_TRUE(PressButton(1));
    ASSERT_TRUE(ReleaseButton(1));
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 1));
    const int plain[8][2] = {{2001, 2600}, {3000, 400},  {3000, 2600}, {1000, 400},
                             {3000, 400},  {1000, 2600}, {3000, 2600}, {1000, 1000}};
    for (int click = 2; click <= 9; ++click) {
        ASSERT_TRUE(ClickAt(run.window, plain[click - 2][0], plain[click - 2][1]));
        ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, click));
    }
    ASSERT_NO_FATAL_FAILURE(AnswerAndFinish(run));

    // The first point is the target to the pixel; the others where the mouse
    // put them, read back from the track.
    std::string report;
    int status = 0;
    ASSERT_TRUE(RunTool({VT_INSPECT_PATH, PathOf(run, "huge.89s")}, report, status, 20000));
    EXPECT_EQ(status, 0) << report;
    const std::string expected = "segment 1  (" + std::to_string(kTargetX - 4) + ", " +
                                 std::to_string(kTargetY - 4) + ") - ";
    EXPECT_NE(report.find(expected), std::string::npos) << report;
}

} // namespace
