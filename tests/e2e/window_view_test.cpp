// SPDX-License-Identifier: GPL-2.0-or-later
// What the window shows, read from the pixels of screenshots at known steps:
// the status strip, the segments in their colours, the fourth one as the wall
// it makes, the start marker, the magnifier on a picture shown small, the
// last placement of the track as a faint guide, and every wall of a picture
// shown below its size. Regions and single pixels are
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

// With VT_E2E_WINDOW_SHOT=/some/shot.png, each screenshot is kept too, as
// /some/shot-LABEL.png.
testing::AssertionResult TakeWindowShot(const RunState& run, Shot& shot,
                                        const std::string& label = "") {
    // Where the window is, first: it may go soon after the ninth click.
    std::string geometry;
    std::string output;
    int status = 0;
    testing::AssertionResult ran =
        RunTool({"xdotool", "getwindowgeometry", "--shell", run.window.id}, geometry, status, 5000);
    if (!ran || status != 0) {
        return testing::AssertionFailure() << "no window geometry: " << geometry;
    }
    // What was last asked for is painted by the next wait for an event.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const std::string path = run.dir + "/shot.ppm";
    ran = RunTool({"/bin/sh", "-c", "xwd -root -silent | convert xwd:- \"ppm:$0\"", path}, output,
                  status, 20000);
    if (!ran || status != 0) {
        return testing::AssertionFailure() << "no screenshot: " << output;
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
        std::string kept = keep;
        if (!label.empty()) {
            const std::size_t dot = kept.rfind('.');
            kept.insert(dot == std::string::npos ? kept.size() : dot, "-" + label);
        }
        RunTool({"convert", path, "-crop",
                 std::to_string(shot.width) + "x" + std::to_string(shot.height) + "+" +
                     std::to_string(left) + "+" + std::to_string(top),
                 kept},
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

// The guide's line as drawn: its colour over the two rings, all faint.
Rgb GuideLineOver(Rgb colour, Rgb ground) {
    const Rgb dark = Blended(Rgb{0x00, 0x00, 0x00}, ground, kGuideAlpha);
    const Rgb light = Blended(Rgb{0xFF, 0xFF, 0xFF}, dark, kGuideAlpha);
    return Blended(colour, light, kGuideAlpha);
}

int Luma(Rgb colour) {
    return (299 * colour.red + 587 * colour.green + 114 * colour.blue) / 1000;
}

// How many pixels within reach of a window point stand out from the ground:
// their lightness differs from it by at least this much.
constexpr int kStandsOut = 120;

int StandingOut(const Shot& shot, ClientPoint at, int reach, Rgb ground) {
    int count = 0;
    for (int y = std::max(at.y - reach, 0); y <= std::min(at.y + reach, shot.height - 1); ++y) {
        for (int x = std::max(at.x - reach, 0); x <= std::min(at.x + reach, shot.width - 1); ++x) {
            count += std::abs(Luma(PixelOf(shot, x, y)) - Luma(ground)) >= kStandsOut ? 1 : 0;
        }
    }
    return count;
}

// The box of the pixels in this colour within the picture's part of the window.
struct Box {
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
    bool Empty() const { return right < 0; }
};

Box BoxOf(const Shot& shot, const ShownPicture& shown, Rgb colour) {
    Box box;
    for (int y = 0; y < std::min(shown.height, shot.height); ++y) {
        for (int x = 0; x < std::min(shown.width, shot.width); ++x) {
            if (Near(PixelOf(shot, x, y), colour, 0)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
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
    ASSERT_TRUE(MovePointer(run.window, 600, 250));

    Shot shot;
    ASSERT_TRUE(TakeWindowShot(run, shot, "five"));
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
                          GuideLineOver(kShownSegments[2], kShownCleared), 0, 4));
    EXPECT_TRUE(ShowsNear(shot, run.window, 800, 850,
                          GuideLineOver(kShownSegments[3], kShownCleared), 0, 4));
    // The magnifier in the corner away from the pointer (upper left: the
    // lower right), framed in the strip's grey; the start's colour nowhere.
    const Box magnifier = BoxOf(shot, shown, kStrip);
    ASSERT_FALSE(magnifier.Empty()) << "no magnifier";
    EXPECT_GT(magnifier.left, shown.width / 2);
    EXPECT_GT(magnifier.top, shown.height / 2);
    EXPECT_EQ(CountIn(shot, 0, 0, shown.width, shown.height, kShownStart, 0), 0);

    // The fourth segment, once both its ends are placed, stays in its colour
    // along its whole line, with the wall it makes as its core.
    for (int click = 6; click <= 8; ++click) {
        ASSERT_TRUE(ClickAt(run.window, kClicksAt[click - 1][0], kClicksAt[click - 1][1]));
        ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, click));
    }
    ASSERT_TRUE(MovePointer(run.window, 1000, 200));
    ASSERT_TRUE(TakeWindowShot(run, shot, "eight"));
    EXPECT_TRUE(ShowsNear(shot, run.window, 800, 600, kShownMarked, 0));
    EXPECT_TRUE(ShowsNear(shot, run.window, 800, 600, kShownSegments[3], 2));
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

// A thin-walled track drawn large, as paint programs make them: 4000 x 1200,
// a frame and walls one pixel thick, every 397 columns and every 300 rows,
// shown at 0.32 of its size on a 1280 x 1024 screen.
constexpr int kWallsWidth = 4000;
constexpr int kWallsHeight = 1200;
constexpr int kWallColumnStep = 397;
constexpr int kWallRowStep = 300;

IndexPicture ThinWallsPicture() {
    IndexPicture picture = BlankPicture(kWallsWidth, kWallsHeight, 0);
    FillRect(picture, 1, 1, kWallsWidth - 2, kWallsHeight - 2, 15);
    for (int x = kWallColumnStep; x < kWallsWidth - 1; x += kWallColumnStep) {
        FillRect(picture, x, 1, 1, kWallsHeight - 2, 0);
    }
    for (int y = kWallRowStep; y < kWallsHeight - 1; y += kWallRowStep) {
        FillRect(picture, 1, y, kWallsWidth - 2, 1, 0);
    }
    return picture;
}

// The walls along one side: the frame's two and those between.
std::vector<int> WallsAlong(int side, int step) {
    std::vector<int> walls{0};
    for (int at = step; at < side - 1; at += step) {
        walls.push_back(at);
    }
    walls.push_back(side - 1);
    return walls;
}

TEST_F(WindowRun, ShowsEveryOnePixelWallOfAPictureShownBelowItsSize) {
    const IndexPicture picture = ThinWallsPicture();
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "walls.bmp", picture));
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, "walls.bmp", "walls"));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
    const ShownPicture shown = ShownPictureOf(run.window);
    ASSERT_LT(shown.width * 2, picture.width) << "the walls must be thinner than the shrinking";
    // The pointer in the middle of a field, the magnifier in the corner away from it.
    const int pointerX = 5 * kWallColumnStep + kWallColumnStep / 2;
    const int pointerY = kWallRowStep + kWallRowStep / 2;
    ASSERT_TRUE(MovePointer(run.window, pointerX, pointerY));
    Shot shot;
    ASSERT_TRUE(TakeWindowShot(run, shot, "walls"));
    const Box magnifier = BoxOf(shot, shown, kStrip);
    ASSERT_FALSE(magnifier.Empty()) << "no magnifier";
    const ClientPoint pointer = ClientPointOf(run.window, pointerX, pointerY);
    // Whether the window shows the picture there, not the magnifier or the pointer.
    const auto showsPicture = [&](int px, int py) {
        const ClientPoint at = ClientPointOf(run.window, px, py);
        const bool inMagnifier = at.x >= magnifier.left - 2 && at.x <= magnifier.right + 2 &&
                                 at.y >= magnifier.top - 2 && at.y <= magnifier.bottom + 2;
        const bool byPointer = std::abs(at.x - pointer.x) <= 16 && std::abs(at.y - pointer.y) <= 16;
        return !inMagnifier && !byPointer;
    };

    // Each wall, across each field it passes: the marked colour where it lies,
    // the cleared one halfway to the next.
    const std::vector<int> columns = WallsAlong(picture.width, kWallColumnStep);
    const std::vector<int> rows = WallsAlong(picture.height, kWallRowStep);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        int seen = 0;
        for (std::size_t j = 0; j + 1 < rows.size(); ++j) {
            const int y = (rows[j] + rows[j + 1]) / 2;
            if (!showsPicture(columns[i], y)) {
                continue;
            }
            ++seen;
            EXPECT_TRUE(ShowsNear(shot, run.window, columns[i], y, kShownMarked, 1))
                << "the wall at x = " << columns[i];
            if (i + 1 < columns.size() && showsPicture((columns[i] + columns[i + 1]) / 2, y)) {
                EXPECT_TRUE(ShowsNear(shot, run.window, (columns[i] + columns[i + 1]) / 2, y,
                                      kShownCleared, 0));
            }
        }
        EXPECT_GE(seen, 2) << "the wall at x = " << columns[i] << " was hardly looked at";
    }
    for (std::size_t j = 0; j < rows.size(); ++j) {
        int seen = 0;
        for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
            const int x = (columns[i] + columns[i + 1]) / 2;
            if (!showsPicture(x, rows[j])) {
                continue;
            }
            ++seen;
            EXPECT_TRUE(ShowsNear(shot, run.window, x, rows[j], kShownMarked, 1))
                << "the wall at y = " << rows[j];
        }
        EXPECT_GE(seen, 2) << "the wall at y = " << rows[j] << " was hardly looked at";
    }
    // The magnifier shows picture pixels at full size, as it always has: with
    // the pointer 10 pixels right of a wall, the wall is one cell wide in it
    // and runs through its whole height.
    const int wallX = 5 * kWallColumnStep;
    ASSERT_TRUE(MovePointer(run.window, wallX + 10, pointerY));
    ASSERT_TRUE(TakeWindowShot(run, shot, "walls-magnifier"));
    const Box frame = BoxOf(shot, shown, kStrip);
    ASSERT_FALSE(frame.Empty()) << "no magnifier";
    constexpr int kFrameRings = 3;
    const int side = frame.right - frame.left + 1 - 2 * kFrameRings;
    const int cell = side / 64;
    ASSERT_GE(cell, 2) << "a magnifier of " << side << " pixels";
    Box wall;
    for (int y = frame.top + kFrameRings; y < frame.top + kFrameRings + side; ++y) {
        for (int x = frame.left + kFrameRings; x < frame.left + kFrameRings + side; ++x) {
            if (Near(PixelOf(shot, x, y), kShownMarked, 0)) {
                wall.left = std::min(wall.left, x);
                wall.top = std::min(wall.top, y);
                wall.right = std::max(wall.right, x);
                wall.bottom = std::max(wall.bottom, y);
            }
        }
    }
    ASSERT_FALSE(wall.Empty()) << "no wall in the magnifier";
    EXPECT_EQ(wall.right - wall.left + 1, cell) << "the wall is not one cell wide";
    EXPECT_EQ(wall.bottom - wall.top + 1, side) << "the wall does not cross the magnifier";
    ASSERT_TRUE(AskWindowToClose(run.window));
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusBreak) << DescribeChild(run.child);
}

// A picture of any size in the same shape: a marked frame (the bottom-left
// pixel in it) and a marked block in the upper left, the rest cleared; the
// points are placed as fractions of its sides.
struct GroundCase {
    const char* name;
    int width;
    int height;
};

struct Fraction {
    double x;
    double y;
};

constexpr Fraction kBlockFrom{0.15, 0.2};
constexpr Fraction kBlockTo{0.45, 0.5};
// Each segment from the block (dark ground) to the cleared field (light ground).
constexpr Fraction kDarkEnds[4] = {{0.25, 0.3}, {0.35, 0.3}, {0.25, 0.4}, {0.35, 0.4}};
constexpr Fraction kLightEnds[4] = {{0.6, 0.85}, {0.8, 0.65}, {0.6, 0.65}, {0.8, 0.85}};
// Within 1023 across and down on the large picture too: a track keeps no start further.
constexpr Fraction kStartAt{0.2, 0.27};
// Where the pointer rests on light ground, away from every mark.
constexpr Fraction kLightRest{0.7, 0.2};

IndexPicture GroundPicture(const GroundCase& c) {
    IndexPicture picture = BlankPicture(c.width, c.height, 0);
    // A thin frame: a track holds runs of at most 65535 marked pixels.
    const int frameX = std::max(c.width / 400, 2);
    const int frameY = std::max(c.height / 400, 2);
    FillRect(picture, frameX, frameY, c.width - 2 * frameX, c.height - 2 * frameY, 15);
    const int left = static_cast<int>(kBlockFrom.x * c.width);
    const int top = static_cast<int>(kBlockFrom.y * c.height);
    FillRect(picture, left, top, static_cast<int>(kBlockTo.x * c.width) - left,
             static_cast<int>(kBlockTo.y * c.height) - top, 0);
    return picture;
}

struct PicturePoint {
    int x;
    int y;
};

PicturePoint PointOf(const GroundCase& c, Fraction f) {
    return PicturePoint{static_cast<int>(f.x * c.width), static_cast<int>(f.y * c.height)};
}

// The ground a little way off a mark (above a dark end, up right of a
// light one, where no line passes) is the ground expected.
testing::AssertionResult GroundIs(const Shot& shot, const ProgramWindow& window,
                                  const GroundCase& c, Fraction f, double dx, double dy,
                                  Rgb ground) {
    const PicturePoint off = PointOf(c, Fraction{f.x + dx, f.y + dy});
    return ShowsNear(shot, window, off.x, off.y, ground, 0);
}

// A mark at the window point stands out from the ground it lies on.
testing::AssertionResult StandsOut(const Shot& shot, ClientPoint at, int reach, Rgb ground,
                                   const char* what) {
    const int count = StandingOut(shot, at, reach, ground);
    if (count >= 8) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << what << " at window (" << at.x << ", " << at.y << "): only " << count
           << " pixels stand out from " << Hex(ground);
}

// The pointer's square on its ground: at least 8 window pixels across,
// centred on the point it places, with a cross at the centre that stands out.
void ExpectPointerReads(const Shot& shot, const ProgramWindow& window, PicturePoint at, Rgb ground,
                        const char* where) {
    SCOPED_TRACE(where);
    const ClientPoint centre = ClientPointOf(window, at.x, at.y);
    EXPECT_TRUE(StandsOut(shot, centre, 2, ground, "the pointer's cross"));
    // The square's outline along the centre's row (the placed pixel may be
    // one window pixel off the one pointed at, where the picture is shown
    // small): the outermost pixels that stand out, within reach of the centre.
    const ShownPicture shown = ShownPictureOf(window);
    const int cell = std::max(shown.width / window.pictureWidth, 1);
    const int reach = 4 * cell + 6;
    int left = -1;
    int right = -1;
    for (int y = centre.y - 1; y <= centre.y + 1; ++y) {
        int rowLeft = -1;
        int rowRight = -1;
        for (int x = std::max(centre.x - reach, 0); x <= std::min(centre.x + reach, shot.width - 1);
             ++x) {
            if (std::abs(Luma(PixelOf(shot, x, y)) - Luma(ground)) >= kStandsOut) {
                rowLeft = rowLeft < 0 ? x : rowLeft;
                rowRight = x;
            }
        }
        if (rowRight - rowLeft > right - left) {
            left = rowLeft;
            right = rowRight;
        }
    }
    ASSERT_GE(left, 0) << "no pointer square";
    EXPECT_GE(right - left + 1, 8) << "the pointer's square is too small: " << left << " to "
                                   << right << " on row " << centre.y;
    // Centred on the placed point, to within half a picture pixel.
    EXPECT_LE(std::abs(left + right - 2 * centre.x), 2 + cell)
        << "the square spans " << left << " to " << right << " around " << centre.x;
}

class MarksOnBothGrounds : public WindowRun, public testing::WithParamInterface<GroundCase> {};

TEST_P(MarksOnBothGrounds, EveryMarkStandsOutOnDarkAndOnLight) {
    const GroundCase c = GetParam();
    const IndexPicture picture = GroundPicture(c);
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "ground.bmp", picture));
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, "ground.bmp", "ground"));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
    const ShownPicture shown = ShownPictureOf(run.window);
    for (int click = 1; click <= 8; ++click) {
        const int segment = (click - 1) / 2;
        const PicturePoint at =
            PointOf(c, click % 2 == 1 ? kDarkEnds[segment] : kLightEnds[segment]);
        ASSERT_TRUE(ClickAt(run.window, at.x, at.y));
        ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, click));
    }

    // The pointer on light ground, up right: the ends, the numbers and the
    // fourth segment's line on both grounds.
    const PicturePoint lightRest = PointOf(c, kLightRest);
    ASSERT_TRUE(MovePointer(run.window, lightRest.x, lightRest.y));
    Shot shot;
    ASSERT_TRUE(TakeWindowShot(run, shot, std::string(c.name) + "-ends"));
    for (int segment = 0; segment < 4; ++segment) {
        SCOPED_TRACE("segment " + std::to_string(segment + 1));
        const Fraction dark = kDarkEnds[segment];
        const Fraction light = kLightEnds[segment];
        ASSERT_TRUE(GroundIs(shot, run.window, c, dark, 0, -0.05, kShownMarked));
        ASSERT_TRUE(GroundIs(shot, run.window, c, light, 0.04, -0.04, kShownCleared));
        const PicturePoint d = PointOf(c, dark);
        const PicturePoint l = PointOf(c, light);
        EXPECT_TRUE(StandsOut(shot, ClientPointOf(run.window, d.x, d.y), 5, kShownMarked,
                              "an end on dark"));
        EXPECT_TRUE(StandsOut(shot, ClientPointOf(run.window, l.x, l.y), 5, kShownCleared,
                              "an end on light"));
        // The number, up right of the first end, on the dark block.
        const ClientPoint end = ClientPointOf(run.window, d.x, d.y);
        EXPECT_TRUE(StandsOut(shot, ClientPoint{end.x + 14, end.y - 16}, 7, kShownMarked,
                              "a segment's number on dark"));
    }
    // The fourth segment keeps its colour along its line, in the block and
    // in the field: the wall it makes does not hide it.
    for (const Fraction along : {Fraction{0.4, 0.45}, Fraction{0.575, 0.625}}) {
        const PicturePoint p = PointOf(c, along);
        EXPECT_TRUE(ShowsNear(shot, run.window, p.x, p.y, kShownSegments[3], 3));
    }
    ASSERT_TRUE(GroundIs(shot, run.window, c, kLightRest, 0.03, 0.03, kShownCleared));
    ExpectPointerReads(shot, run.window, lightRest, kShownCleared, "the pointer on light");
    // The start's colour is the legend's for the start only: nothing shows it yet.
    EXPECT_EQ(CountIn(shot, 0, 0, shown.width, shown.height, kShownStart, 0), 0);
    const bool magnified = shown.width < 2 * picture.width;
    const Box magnifier = BoxOf(shot, shown, kStrip);
    if (!magnified) {
        EXPECT_TRUE(magnifier.Empty()) << "a magnifier on a picture shown large";
    } else {
        // Up right of the middle: the magnifier is down left, framed in the
        // strip's grey.
        ASSERT_FALSE(magnifier.Empty()) << "no magnifier";
        EXPECT_LT(magnifier.right, shown.width / 2);
        EXPECT_GT(magnifier.top, shown.height / 2);
    }

    // The pointer on dark ground; then right of the block's edge by 20
    // picture pixels: the magnifier (down right now) shows the edge.
    const PicturePoint start = PointOf(c, kStartAt);
    ASSERT_TRUE(MovePointer(run.window, start.x, start.y));
    ASSERT_TRUE(TakeWindowShot(run, shot, std::string(c.name) + "-pointer"));
    ExpectPointerReads(shot, run.window, start, kShownMarked, "the pointer on dark");
    if (magnified) {
        const int edge = static_cast<int>(kBlockTo.x * c.width);
        ASSERT_TRUE(MovePointer(run.window, edge + 20, start.y));
        ASSERT_TRUE(TakeWindowShot(run, shot, std::string(c.name) + "-magnifier"));
        const Box box = BoxOf(shot, shown, kStrip);
        ASSERT_FALSE(box.Empty()) << "no magnifier";
        EXPECT_GT(box.left, shown.width / 2);
        EXPECT_GT(box.top, shown.height / 2);
        // Inside the frame: the block's edge, 20 picture pixels off, is in sight.
        const int inside = box.right - box.left - 8;
        const int dark = CountIn(shot, box.left + 4, box.top + 4, inside, inside, kShownMarked);
        const int light = CountIn(shot, box.left + 4, box.top + 4, inside, inside, kShownCleared);
        EXPECT_GT(dark, inside * inside / 10) << "the magnifier does not reach the block";
        EXPECT_GT(light, inside * inside / 2);
    }

    // The ninth click: the start marker on dark, shown before the window goes.
    ASSERT_TRUE(ClickAt(run.window, start.x, start.y));
    ASSERT_TRUE(TakeWindowShot(run, shot, std::string(c.name) + "-start"));
    // Its edge: the marker is as large as the pointer's square.
    const int cell = std::max(shown.width / picture.width, 1);
    EXPECT_TRUE(StandsOut(shot, ClientPointOf(run.window, start.x, start.y), 4 * cell + 6,
                          kShownMarked, "the start marker on dark"));
    ASSERT_TRUE(ExpectTerminal(run.child, kLapsPrompt));
    TypeKeys(run.child, "1\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kAnglePrompt));
    TypeKeys(run.child, "0\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kCommentPrompt));
    TypeKeys(run.child, "\r");
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusDone) << DescribeChild(run.child);
}

// Shown at a third of its size on a 1280 x 1024 screen, and at seven times.
INSTANTIATE_TEST_SUITE_P(Sizes, MarksOnBothGrounds,
                         testing::Values(GroundCase{"large", 4000, 3000},
                                         GroundCase{"small", 160, 100}),
                         [](const testing::TestParamInfo<GroundCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
