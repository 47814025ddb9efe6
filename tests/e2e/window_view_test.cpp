// SPDX-License-Identifier: GPL-2.0-or-later
// What the window shows, read from the pixels of screenshots at known steps:
// the status strip, the segments in their colours, the fourth one as the wall
// it makes, the start marker, the magnifier on a picture shown small, and the
// last placement of the track as a faint guide. Regions and single pixels are
// checked, not a whole image, so that a change of font does not matter.

#include "base/track_colours.hpp"
#include "tests/e2e/expected_track.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/picture_fixture.hpp"
#include "tests/e2e/runs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr Rgb kStrip{0x4A, 0x4A, 0x4A};
constexpr int kGuideAlpha = 110;

// A screenshot of the window's client area, read from xwd as a PPM.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

int ShellNumber(const std::string& shell, const std::string& name) {
    std::istringstream lines(shell);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + "=", 0) == 0) {
            return std::stoi(line.substr(name.size() + 1));
        }
    }
    return -1;
}

testing::AssertionResult TakeWindowShot(const RunState& run, Shot& shot) {
    // What was last asked for is painted by the next wait for an event.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const std::string path = run.dir + "/shot.ppm";
    std::string output;
    int status = 0;
    testing::AssertionResult ran =
        RunTool({"/bin/sh", "-c", "xwd -root -silent | convert xwd:- \"ppm:$0\"", path}, output,
                status, 20000);
    if (!ran || status != 0) {
        return testing::AssertionFailure() << "no screenshot: " << output;
    }
    std::string geometry;
    ran =
        RunTool({"xdotool", "getwindowgeometry", "--shell", run.window.id}, geometry, status, 5000);
    if (!ran || status != 0) {
        return testing::AssertionFailure() << "no window geometry: " << geometry;
    }
    const int left = ShellNumber(geometry, "X");
    const int top = ShellNumber(geometry, "Y");
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int screenWidth = 0;
    int screenHeight = 0;
    int maxValue = 0;
    // The header's words, passing over comment lines.
    const auto word = [&in]() {
        std::string text;
        while (in >> text && text[0] == '#') {
            std::getline(in, text);
        }
        return text;
    };
    magic = word();
    screenWidth = std::stoi(word());
    screenHeight = std::stoi(word());
    maxValue = std::stoi(word());
    in.get();
    if (magic != "P6" || maxValue != 255) {
        return testing::AssertionFailure() << "the screenshot is no 8-bit PPM";
    }
    std::vector<std::uint8_t> screen(static_cast<std::size_t>(screenWidth) * screenHeight * 3);
    in.read(reinterpret_cast<char*>(screen.data()), static_cast<std::streamsize>(screen.size()));
    shot.width = run.window.width;
    shot.height = run.window.height;
    shot.rgb.assign(static_cast<std::size_t>(shot.width) * shot.height * 3, 0);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const int sx = left + x;
            const int sy = top + y;
            if (sx < 0 || sy < 0 || sx >= screenWidth || sy >= screenHeight) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3 + c] =
                    screen[(static_cast<std::size_t>(sy) * screenWidth + sx) * 3 + c];
            }
        }
    }
    if (const char* keep = std::getenv("VT_E2E_WINDOW_SHOT")) {
        RunTool({"convert", path, "-crop",
                 std::to_string(shot.width) + "x" + std::to_string(shot.height) + "+" +
                     std::to_string(left) + "+" + std::to_string(top),
                 keep},
                output, status, 20000);
    }
    return testing::AssertionSuccess();
}

Rgb PixelOf(const Shot& shot, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * shot.width + x) * 3;
    return Rgb{shot.rgb[at], shot.rgb[at + 1], shot.rgb[at + 2]};
}

bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

std::string Hex(Rgb colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
    return text;
}

// How many pixels of the box hold the colour.
int CountIn(const Shot& shot, int left, int top, int width, int height, Rgb colour,
            int tolerance = 2) {
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(top + height, shot.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(left + width, shot.width); ++x) {
            count += Near(PixelOf(shot, x, y), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// The colour at the window point of a picture pixel, or near it (the lines
// are a few window pixels wide).
testing::AssertionResult ShowsNear(const Shot& shot, const ProgramWindow& window, int px, int py,
                                   Rgb colour, int reach, int tolerance = 2) {
    const ClientPoint at = ClientPointOf(window, px, py);
    if (CountIn(shot, at.x - reach, at.y - reach, 2 * reach + 1, 2 * reach + 1, colour, tolerance) >
        0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "no " << Hex(colour) << " near picture pixel (" << px << ", " << py << "), window ("
           << at.x << ", " << at.y << "), which shows " << Hex(PixelOf(shot, at.x, at.y));
}

Rgb Blended(Rgb over, Rgb under, int alpha) {
    const auto mix = [alpha](int a, int b) {
        return static_cast<std::uint8_t>((a * alpha + b * (255 - alpha)) / 255);
    };
    return Rgb{mix(over.red, under.red), mix(over.green, under.green), mix(over.blue, under.blue)};
}

// 1600 x 1000, shown below its size on a 1280 x 1024 screen: a marked frame
// 40 pixels wide (the bottom-left pixel is in it) around a cleared road, and
// a marked island in the middle.
IndexPicture LargePicture() {
    IndexPicture picture = BlankPicture(1600, 1000, 0);
    FillRect(picture, 40, 40, 1520, 920, 15);
    FillRect(picture, 500, 280, 600, 240, 0);
    return picture;
}

// The last placement: segments and start as vt_build takes them, stored positions.
constexpr char kGuideSegments[] = "296,196,296,796/1296,196,1296,796/396,146,1196,146/"
                                  "396,846,1196,846";
constexpr char kGuideStart[] = "346,496";

// The new clicks, picture pixels (the stored positions are 4 less).
constexpr int kClicksAt[9][2] = {{200, 300}, {200, 700}, {1400, 300}, {1400, 700}, {700, 400},
                                 {900, 400}, {400, 600}, {1200, 600}, {800, 800}};

TEST_F(WindowRun, ShowsTheStripTheSegmentsTheWallTheMagnifierAndTheLastPlacement) {
    const IndexPicture picture = LargePicture();
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "large.bmp", picture));
    // The track made before from this picture: its placement is the guide.
    Launch build = LaunchWith(
        run, {"large.bmp", "--name", "guide", "--segments", kGuideSegments, "--start", kGuideStart},
        false);
    build.program = BuilderPath();
    Child built = StartWithoutTerminal(build);
    ASSERT_TRUE(WaitForExit(built));
    ASSERT_EQ(built.exitStatus, kStatusDone) << DescribeChild(built);
    StopChild(built);

    ASSERT_NO_FATAL_FAILURE(StartAndName(run, "large.bmp", "guide"));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
    const ShownPicture shown = ShownPictureOf(run.window);
    ASSERT_LT(shown.width, picture.width) << "the picture must be shown below its size";
    for (int click = 1; click <= 5; ++click) {
        ASSERT_TRUE(ClickAt(run.window, kClicksAt[click - 1][0], kClicksAt[click - 1][1]));
        ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, click));
    }
    ASSERT_TRUE(MovePointer(run.window, 800, 500));

    Shot shot;
    ASSERT_TRUE(TakeWindowShot(run, shot));
    // The strip below the picture, with its text in light letters.
    EXPECT_TRUE(Near(PixelOf(shot, 2, shown.height + 2), kStrip, 2))
        << Hex(PixelOf(shot, 2, shown.height + 2));
    EXPECT_GT(CountIn(shot, 0, shown.height, shot.width, 24, Rgb{0xFF, 0xFF, 0xFF}, 40), 40)
        << "no text on the strip's first line";
    EXPECT_GT(CountIn(shot, 0, shown.height + 44, shot.width, 24, kShownSegments[3], 2), 20)
        << "no legend swatch of segment 4";
    // The picture in the one colouring: the frame marked, the field cleared.
    EXPECT_TRUE(ShowsNear(shot, run.window, 10, 500, kShownMarked, 0));
    EXPECT_TRUE(ShowsNear(shot, run.window, 1000, 250, kShownCleared, 0));
    // Segments 1 and 2 along their lines, segment 3's first end, in their colours.
    EXPECT_TRUE(ShowsNear(shot, run.window, 200, 500, kShownSegments[0], 1));
    EXPECT_TRUE(ShowsNear(shot, run.window, 1400, 500, kShownSegments[1], 1));
    EXPECT_TRUE(ShowsNear(shot, run.window, 700, 400, kShownSegments[2], 1));
    // The guide: faint, along the old segment 3 (centres at y = 150) and 4.
    EXPECT_TRUE(ShowsNear(shot, run.window, 800, 150,
                          Blended(kShownSegments[2], kShownCleared, kGuideAlpha), 1, 4));
    EXPECT_TRUE(ShowsNear(shot, run.window, 800, 850,
                          Blended(kShownSegments[3], kShownCleared, kGuideAlpha), 1, 4));
    // The magnifier beside the pointer: its square drawn in the start's colour,
    // nowhere else in the window yet.
    const ClientPoint pointer = ClientPointOf(run.window, 800, 500);
    EXPECT_GT(CountIn(shot, pointer.x, pointer.y, 220, 220, kShownStart), 100);
    EXPECT_EQ(CountIn(shot, 0, 0, pointer.x - 20, shown.height, kShownStart), 0);

    // The fourth segment, once both its ends are placed, shows as the wall
    // it makes, in the marked colour, across the cleared field.
    for (int click = 6; click <= 8; ++click) {
        ASSERT_TRUE(ClickAt(run.window, kClicksAt[click - 1][0], kClicksAt[click - 1][1]));
        ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, click));
    }
    ASSERT_TRUE(MovePointer(run.window, 1000, 200));
    ASSERT_TRUE(TakeWindowShot(run, shot));
    EXPECT_TRUE(ShowsNear(shot, run.window, 800, 600, kShownMarked, 0));
    EXPECT_TRUE(ShowsNear(shot, run.window, 400, 600, kShownSegments[3], 2));

    // The ninth click: the start marker is shown before the window goes.
    ASSERT_TRUE(ClickAt(run.window, kClicksAt[8][0], kClicksAt[8][1]));
    std::string out;
    int status = 0;
    ASSERT_TRUE(RunTool({"/bin/sh", "-c", "xwd -root -silent -out \"$0\"", run.dir + "/last.xwd"},
                        out, status, 5000));
    ASSERT_TRUE(
        RunTool({"convert", run.dir + "/last.xwd", run.dir + "/last.ppm"}, out, status, 20000));
    ASSERT_TRUE(ExpectTerminal(run.child, kLapsPrompt));
    // (The last screenshot was taken within the half second the window stays.)
    TypeKeys(run.child, "2\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kAnglePrompt));
    TypeKeys(run.child, "0\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kCommentPrompt));
    TypeKeys(run.child, "\r");
    ASSERT_TRUE(WaitForExit(run.child));
    ASSERT_EQ(run.child.exitStatus, kStatusDone) << DescribeChild(run.child);

    // Nothing was taken from the guide: the track holds the clicks.
    Layout layout;
    for (int click = 0; click < 8; ++click) {
        layout.segments[click / 2][click % 2] =
            StoredPoint(kClicksAt[click][0], kClicksAt[click][1], picture.width, picture.height);
    }
    layout.start = StoredPoint(kClicksAt[8][0], kClicksAt[8][1], picture.width, picture.height);
    Answers answers;
    answers.trackName = "guide";
    answers.laps = 2;
    ExpectTrackFile(run, "guide.89s", ExpectedTrackFile(picture, layout, answers));
}

} // namespace
