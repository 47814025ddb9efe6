// SPDX-License-Identifier: GPL-2.0-or-later
// The pointer over scripted window events: button codes, one event per
// MouseButtons call, the reported position and its limits, the square.

#include "console/questions.hpp"
#include "placement/pointer.hpp"
#include "surface/surface.hpp"
#include "tests/support/program_end.hpp"
#include "window/window.hpp"
#include "window/window_script.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The tests drive a pointer with events scripted into a headless window and check the code,
// position or square that results. StartPointer comes first: it queues the events, shows the
// picture and resets the pointer. Each MouseButtons call then takes the next event and returns the
// buttons held, while MousePosition and MouseCursor work from the last event taken. Reported
// coordinates are the mouse's less 4, held within the limits given to MouseRange.
constexpr std::uint8_t kLeft = 1;
constexpr std::uint8_t kRight = 2;
constexpr std::uint8_t kMiddle = 4;

// The pointer over a picture shown in the headless window, as a run holds them.
struct Mouse {
    Console console;
    Window window;
    Surface surface;
    // MouseReset is handed the window and later calls only the pointer, so the pointer has to
    // reach the window by itself. Declared last, it is destroyed first, while the window still
    // exists.
    Pointer pointer;
};

constexpr std::int32_t kWidth = 100;
constexpr std::int32_t kHeight = 80;

// A 100 x 80 picture on the surface and the pointer reset over it.
void StartPointer(Mouse& mouse, std::vector<WindowEvent> script) {
    // Queued before the reset, which leaves the script in place: the first MouseButtons call
    // afterwards takes its first event.
    ScriptWindowEvents(mouse.window, std::move(script));
    InitGraph(mouse.surface, mouse.window, mouse.console, kWidth, kHeight, "vt_conv: test.bmp");
    MouseReset(mouse.pointer, mouse.window, kWidth, kHeight);
}

// Callers ask for as many calls as they scripted events, so the code at index i belongs to event
// i.
std::vector<int> ButtonsOverCalls(Mouse& mouse, int calls) {
    std::vector<int> codes;
    for (int i = 0; i < calls; ++i) {
        codes.push_back(MouseButtons(mouse.pointer));
    }
    return codes;
}

// Bits 1, 2 and 4 give the digits 1, 2 and 3, written in ascending order: 5 is 1 + 4, so 13. Only
// the low three bits count: 0x1B is 16 + 8 + 2 + 1, which leaves 3, so 12. The largest code, 123,
// still fits the 8-bit result.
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
        // The cast makes the bits print as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(ButtonCode(c.bits), c.code) << "bits " << int(c.bits);
    }
}

TEST(PointerButtons, TakesOneEventPerCallSoAPressAndReleaseTogetherAreBothSeen) {
    Mouse mouse;
    StartPointer(mouse, {Press(kLeft, 10, 10), Release(kLeft, 10, 10), MoveMouseTo(11, 10),
                         Press(kLeft, 11, 10), Release(kLeft, 11, 10)});
    // A call that drained the whole queue would return 0 and lose both clicks. The third code is
    // the move, which leaves the buttons as they were.
    EXPECT_EQ(ButtonsOverCalls(mouse, 5), (std::vector<int>{1, 0, 0, 1, 0}));
}

TEST(PointerButtons, CombinesButtonsFromTheirPressesAndReleases) {
    Mouse mouse;
    StartPointer(mouse, {Press(kRight, 5, 5), Press(kLeft, 5, 5), Press(kMiddle, 5, 5),
                         Release(kRight, 5, 5), Release(kLeft, 5, 5), MoveMouseTo(6, 6),
                         Release(kMiddle, 6, 6), Press(8, 6, 6), Press(kLeft, 6, 6)});
    // Digits follow the button, not the order of pressing: right then left gives 12, not 21. The
    // move repeats 3, and the press of button 8 adds no digit, so the code stays 0.
    EXPECT_EQ(ButtonsOverCalls(mouse, 9), (std::vector<int>{2, 12, 123, 13, 3, 3, 0, 0, 1}));
}

TEST(PointerButtons, ResetForgetsButtonsHeldBefore) {
    Mouse mouse;
    StartPointer(mouse, {Press(kLeft, 5, 5), MoveMouseTo(6, 6)});
    EXPECT_EQ(MouseButtons(mouse.pointer), 1);
    MouseReset(mouse.pointer, mouse.window, kWidth, kHeight);
    // The event taken here is a move, which changes no button, so a left button remembered across
    // the reset would show as 1.
    EXPECT_EQ(MouseButtons(mouse.pointer), 0);
}

TEST(PointerPosition, IsTheMouseMinusFourAsOfTheLastEventTaken) {
    Mouse mouse;
    StartPointer(mouse, {MoveMouseTo(50, 60), Press(kLeft, 51, 61), MoveMouseTo(70, 75),
                         Release(kLeft, 72, 76)});
    MouseRange(mouse.pointer, 0, 0, 92, 72);
    // No expected position is -1, so an output left unwritten fails the check.
    std::int16_t x = -1;
    std::int16_t y = -1;
    MouseButtons(mouse.pointer);
    MousePosition(mouse.pointer, x, y);
    EXPECT_EQ(x, 46);
    EXPECT_EQ(y, 56);
    // The press's own position counts; motion still queued behind it does not.
    EXPECT_EQ(MouseButtons(mouse.pointer), 1);
    MousePosition(mouse.pointer, x, y);
    EXPECT_EQ(x, 47);
    EXPECT_EQ(y, 57);
    // Reading the position takes no event, so a second read gives the same answer.
    MousePosition(mouse.pointer, x, y);
    EXPECT_EQ(x, 47);
    MouseButtons(mouse.pointer);
    MousePosition(mouse.pointer, x, y);
    EXPECT_EQ(x, 66);
    EXPECT_EQ(y, 71);
    MouseButtons(mouse.pointer);
    MousePosition(mouse.pointer, x, y);
    // A release carries its own position too: 72 - 4 = 68, and 76 - 4 = 72, exactly on the bottom
    // limit.
    EXPECT_EQ(x, 68);
    EXPECT_EQ(y, 72);
}

TEST(PointerPosition, IsKeptWithinTheLimits) {
    // In the exchanged row the limits become 10 to 30 and 20 to 40, so 24 - 4 = 20 and 34 - 4 = 30
    // pass unchanged. In the last row 1 - 4 = -3 lies inside the given limit of -5, yet 0 is
    // reported: a negative limit counts as 0.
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
        Mouse mouse;
        StartPointer(mouse, {MoveMouseTo(c.mouseX, c.mouseY)});
        MouseRange(mouse.pointer, c.left, c.top, c.right, c.bottom);
        MouseButtons(mouse.pointer);
        std::int16_t x = -1;
        std::int16_t y = -1;
        MousePosition(mouse.pointer, x, y);
        EXPECT_EQ(x, c.x) << "limits " << c.left << "," << c.top << "," << c.right << ","
                          << c.bottom << " mouse " << c.mouseX << "," << c.mouseY;
        EXPECT_EQ(y, c.y) << "limits " << c.left << "," << c.top << "," << c.right << ","
                          << c.bottom << " mouse " << c.mouseX << "," << c.mouseY;
    }
}

TEST(PointerPosition, ResetPutsTheMouseAtThePicturesCentre) {
    Mouse mouse;
    StartPointer(mouse, {});
    std::int16_t x = -1;
    std::int16_t y = -1;
    // With no event taken, the reset alone supplies the position: 100 / 2 - 4 = 46 and 80 / 2 - 4
    // = 36.
    MousePosition(mouse.pointer, x, y);
    EXPECT_EQ(x, 46);
    EXPECT_EQ(y, 36);
}

TEST(PointerCursor, ShowsOnlyForOneAndHidesForAnyOtherValue) {
    const struct {
        std::uint8_t visible;
        // 0x81 has its lowest bit set and still hides the square, so the whole value is compared
        // with 1.
        bool shown;
    } cases[] = {{1, true}, {0, false}, {2, false}, {255, false}, {0x81, false}};
    for (const auto& c : cases) {
        Mouse mouse;
        StartPointer(mouse, {MoveMouseTo(20, 30)});
        MouseRange(mouse.pointer, 0, 0, 92, 72);
        MouseButtons(mouse.pointer);
        // Shown first, so that a hidden square is the work of the second call and not the state
        // after the reset.
        MouseCursor(mouse.pointer, 1);
        MouseCursor(mouse.pointer, c.visible);
        EXPECT_EQ(HeadlessWindow(mouse.window).squareVisible, c.shown)
            << "visible " << int(c.visible);
    }
}

TEST(PointerCursor, TheSquareFollowsTheMouseOnlyWhileShown) {
    Mouse mouse;
    StartPointer(mouse, {MoveMouseTo(20, 30), MoveMouseTo(40, 50), MoveMouseTo(60, 70),
                         MoveMouseTo(200, 200)});
    MouseRange(mouse.pointer, 0, 0, 92, 72);
    MouseCursor(mouse.pointer, 1);
    MouseButtons(mouse.pointer);
    EXPECT_TRUE(HeadlessWindow(mouse.window).squareVisible);
    EXPECT_EQ(HeadlessWindow(mouse.window).squareX, 16);
    EXPECT_EQ(HeadlessWindow(mouse.window).squareY, 26);
    MouseCursor(mouse.pointer, 0);
    // The event is taken while the square is hidden, so the pointer still moves on to 40 - 4 = 36
    // and 50 - 4 = 46.
    MouseButtons(mouse.pointer);
    EXPECT_FALSE(HeadlessWindow(mouse.window).squareVisible);
    MouseCursor(mouse.pointer, 1); // comes back where the mouse is now
    EXPECT_EQ(HeadlessWindow(mouse.window).squareX, 36);
    EXPECT_EQ(HeadlessWindow(mouse.window).squareY, 46);
    MouseButtons(mouse.pointer);
    EXPECT_EQ(HeadlessWindow(mouse.window).squareX, 56);
    MouseButtons(mouse.pointer);
    EXPECT_EQ(HeadlessWindow(mouse.window).squareX, 92); // kept within the limits too
    EXPECT_EQ(HeadlessWindow(mouse.window).squareY, 72);
}

TEST(PointerCursor, ResetHidesTheSquare) {
    Mouse mouse;
    StartPointer(mouse, {});
    MouseCursor(mouse.pointer, 1);
    // Without this the last check would pass even if the square had never appeared.
    ASSERT_TRUE(HeadlessWindow(mouse.window).squareVisible);
    MouseReset(mouse.pointer, mouse.window, kWidth, kHeight);
    EXPECT_FALSE(HeadlessWindow(mouse.window).squareVisible);
}

TEST(PointerClose, ClosingTheWindowEndsTheRunAsABreakDoes) {
    // The statement runs in a child process, so its exit does not end the test program.
    EXPECT_EXIT(RunAsProgram([&] {
                    Mouse mouse;
                    StartPointer(
                        mouse, {MoveMouseTo(5, 5), WindowEvent{WindowEvent::Kind::Close, 0, 0, 0}});
                    MouseButtons(mouse.pointer);
                    // The first call takes the move; this one takes the close and must not return.
                    MouseButtons(mouse.pointer);
                    // Reached only if the close was ignored; status 0 then fails the expected 255.
                    std::exit(0);
                }),
                testing::ExitedWithCode(255),
                "vt_conv: the picture's window was closed: no track file was written");
}

} // namespace
