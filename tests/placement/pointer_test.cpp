// SPDX-License-Identifier: GPL-2.0-or-later
// The pointer over scripted window events: button codes, one event per
// MouseButtons call, the reported position and its limits, the square.

#include "placement/pointer.hpp"
#include "surface/surface.hpp"
#include "tests/support/program_end.hpp"
#include "window/window_script.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint8_t kLeft = 1;
constexpr std::uint8_t kRight = 2;
constexpr std::uint8_t kMiddle = 4;

// A 100 x 80 picture on the surface and the pointer reset over it.
void StartPointer(std::vector<WindowEvent> script) {
    ScriptWindowEvents(std::move(script));
    InitGraph(100, 80, "vt_conv: test.bmp");
    MouseReset();
}

std::vector<int> ButtonsOverCalls(int calls) {
    std::vector<int> codes;
    for (int i = 0; i < calls; ++i) {
        codes.push_back(MouseButtons());
    }
    return codes;
}

TEST(PointerButtonCode, GivesTheDigitsOfTheButtonsHeld) {
    const struct {
        std::uint8_t bits;
        std::uint8_t code;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {4, 3},
        {3, 12},
        {5, 13},
        {6, 23},
        {7, 123},
        // Further buttons set higher bits, which play no part.
        {8, 0},
        {9, 1},
        {12, 3},
        {0x1B, 12},
        {0xF8, 0},
        {0xFF, 123},
        {0x86, 23},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ButtonCode(c.bits), c.code) << "bits " << int(c.bits);
    }
}

TEST(PointerButtons, TakesOneEventPerCallSoAPressAndReleaseTogetherAreBothSeen) {
    StartPointer({Press(kLeft, 10, 10), Release(kLeft, 10, 10), MoveMouseTo(11, 10),
                  Press(kLeft, 11, 10), Release(kLeft, 11, 10)});
    EXPECT_EQ(ButtonsOverCalls(5), (std::vector<int>{1, 0, 0, 1, 0}));
}

TEST(PointerButtons, CombinesButtonsFromTheirPressesAndReleases) {
    StartPointer({Press(kRight, 5, 5), Press(kLeft, 5, 5), Press(kMiddle, 5, 5),
                  Release(kRight, 5, 5), Release(kLeft, 5, 5), MoveMouseTo(6, 6),
                  Release(kMiddle, 6, 6), Press(8, 6, 6), Press(kLeft, 6, 6)});
    EXPECT_EQ(ButtonsOverCalls(9), (std::vector<int>{2, 12, 123, 13, 3, 3, 0, 0, 1}));
}

TEST(PointerButtons, ResetForgetsButtonsHeldBefore) {
    StartPointer({Press(kLeft, 5, 5), MoveMouseTo(6, 6)});
    EXPECT_EQ(MouseButtons(), 1);
    MouseReset();
    EXPECT_EQ(MouseButtons(), 0);
}

TEST(PointerPosition, IsTheMouseMinusFourAsOfTheLastEventTaken) {
    StartPointer(
        {MoveMouseTo(50, 60), Press(kLeft, 51, 61), MoveMouseTo(70, 75), Release(kLeft, 72, 76)});
    MouseRange(0, 0, 92, 72);
    std::int16_t x = -1;
    std::int16_t y = -1;
    MouseButtons();
    MousePosition(x, y);
    EXPECT_EQ(x, 46);
    EXPECT_EQ(y, 56);
    // The press's own position counts; motion still queued behind it does not.
    EXPECT_EQ(MouseButtons(), 1);
    MousePosition(x, y);
    EXPECT_EQ(x, 47);
    EXPECT_EQ(y, 57);
    MousePosition(x, y);
    EXPECT_EQ(x, 47);
    MouseButtons();
    MousePosition(x, y);
    EXPECT_EQ(x, 66);
    EXPECT_EQ(y, 71);
    MouseButtons();
    MousePosition(x, y);
    EXPECT_EQ(x, 68);
    EXPECT_EQ(y, 72);
}

TEST(PointerPosition, IsKeptWithinTheLimits) {
    const struct {
        std::int16_t left, top, right, bottom;
        std::int32_t mouseX, mouseY;
        std::int16_t x, y;
    } cases[] = {
        {0, 0, 92, 72, 2, 3, 0, 0},       // the minus 4 would go below the limit
        {0, 0, 92, 72, 99, 79, 92, 72},   // bottom-right pixel
        {0, 0, 92, 72, 4, 4, 0, 0},       // exactly at the corner
        {0, 0, 92, 72, 96, 76, 92, 72},   // exactly at the far limits
        {10, 20, 30, 40, 50, 50, 30, 40}, // beyond right and bottom
        {10, 20, 30, 40, 5, 5, 10, 20},   // before left and top
        {30, 40, 10, 20, 24, 34, 20, 30}, // limits given the wrong way round are exchanged
        {0, 0, -2, -3, 50, 50, 0, 0},     // limits below 0 (a tiny picture) hold at 0
        {-5, -5, 92, 72, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        StartPointer({MoveMouseTo(c.mouseX, c.mouseY)});
        MouseRange(c.left, c.top, c.right, c.bottom);
        MouseButtons();
        std::int16_t x = -1;
        std::int16_t y = -1;
        MousePosition(x, y);
        EXPECT_EQ(x, c.x) << "limits " << c.left << "," << c.top << "," << c.right << ","
                          << c.bottom << " mouse " << c.mouseX << "," << c.mouseY;
        EXPECT_EQ(y, c.y) << "limits " << c.left << "," << c.top << "," << c.right << ","
                          << c.bottom << " mouse " << c.mouseX << "," << c.mouseY;
    }
}

TEST(PointerPosition, ResetPutsTheMouseAtThePicturesCentre) {
    StartPointer({});
    std::int16_t x = -1;
    std::int16_t y = -1;
    MousePosition(x, y);
    EXPECT_EQ(x, 46);
    EXPECT_EQ(y, 36);
}

TEST(PointerCursor, ShowsOnlyForOneAndHidesForAnyOtherValue) {
    const struct {
        std::uint8_t visible;
        bool shown;
    } cases[] = {{1, true}, {0, false}, {2, false}, {255, false}, {0x81, false}};
    for (const auto& c : cases) {
        StartPointer({MoveMouseTo(20, 30)});
        MouseRange(0, 0, 92, 72);
        MouseButtons();
        MouseCursor(1);
        MouseCursor(c.visible);
        EXPECT_EQ(HeadlessWindow().squareVisible, c.shown) << "visible " << int(c.visible);
    }
}

TEST(PointerCursor, TheSquareFollowsTheMouseOnlyWhileShown) {
    StartPointer(
        {MoveMouseTo(20, 30), MoveMouseTo(40, 50), MoveMouseTo(60, 70), MoveMouseTo(200, 200)});
    MouseRange(0, 0, 92, 72);
    MouseCursor(1);
    MouseButtons();
    EXPECT_TRUE(HeadlessWindow().squareVisible);
    EXPECT_EQ(HeadlessWindow().squareX, 16);
    EXPECT_EQ(HeadlessWindow().squareY, 26);
    MouseCursor(0);
    MouseButtons();
    EXPECT_FALSE(HeadlessWindow().squareVisible);
    MouseCursor(1); // comes back where the mouse is now
    EXPECT_EQ(HeadlessWindow().squareX, 36);
    EXPECT_EQ(HeadlessWindow().squareY, 46);
    MouseButtons();
    EXPECT_EQ(HeadlessWindow().squareX, 56);
    MouseButtons();
    EXPECT_EQ(HeadlessWindow().squareX, 92); // kept within the limits too
    EXPECT_EQ(HeadlessWindow().squareY, 72);
}

TEST(PointerCursor, ResetHidesTheSquare) {
    StartPointer({});
    MouseCursor(1);
    ASSERT_TRUE(HeadlessWindow().squareVisible);
    MouseReset();
    EXPECT_FALSE(HeadlessWindow().squareVisible);
}

TEST(PointerClose, ClosingTheWindowEndsTheRunAsABreakDoes) {
    EXPECT_EXIT(
        RunAsProgram([&] {
            StartPointer({MoveMouseTo(5, 5), WindowEvent{WindowEvent::Kind::Close, 0, 0, 0}});
            MouseButtons();
            MouseButtons();
            std::exit(0);
        }),
        testing::ExitedWithCode(255),
        "vt_conv: the picture's window was closed: no track file was written");
}

} // namespace
