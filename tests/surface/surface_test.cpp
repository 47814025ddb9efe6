// SPDX-License-Identifier: GPL-2.0-or-later
// The pixel store behind the graphics surface: clearing, exact read-back of
// its two colours, positions outside it, whole rows and runs along them, the
// bits of its rows, lines, and a window that never came up.

#include "console/line_editor.hpp"
#include "console/number_word.hpp"
#include "console/questions.hpp"
#include "surface/cell_bits.hpp"
#include "surface/surface.hpp"
#include "tests/support/program_end.hpp"
#include "window/window.hpp"
#include "window/window_script.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A surface shown in the headless window, with the console it reports on,
// as a run holds them.
struct ShownSurface {
    Console console;
    Window window;
    Surface surface;
};

void StartSurface(ShownSurface& shown, std::int32_t width, std::int32_t height) {
    ScriptWindowEvents(shown.window, {});
    InitGraph(shown.surface, shown.window, shown.console, width, height, "vt_conv: test.bmp");
}

// Every pixel that is not colour 0, in row order.
std::set<std::pair<int, int>> DrawnPixels(const Surface& surface) {
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            if (GetPixel(surface, x, y) != 0) {
                drawn.insert({x, y});
            }
        }
    }
    return drawn;
}

std::string Picture(const Surface& surface) {
    std::string rows;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            rows += static_cast<char>("0123456789ABCDEF"[GetPixel(surface, x, y)]);
        }
        rows += '\n';
    }
    return rows;
}

TEST(SurfaceStore, EveryPixelIsZeroAfterInitGraphEvenOverAnEarlierPicture) {
    ShownSurface shown;
    StartSurface(shown, 7, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            PutPixel(shown.surface, x, y, MarkColour);
        }
    }
    InitGraph(shown.surface, shown.window, shown.console, 9, 4, "vt_conv: test.bmp");
    EXPECT_EQ(Picture(shown.surface), "000000000\n000000000\n000000000\n000000000\n");
}

TEST(SurfaceStore, GetPixelGivesExactlyTheColourLastWritten) {
    // Eight columns share a byte: each write must leave its neighbours alone,
    // on both sides of a byte's edge (x = 7 | 8).
    const struct {
        int x, y;
        std::uint8_t colour;
    } writes[] = {
        {0, 0, 2}, {1, 0, 2},  {7, 0, 2}, {8, 0, 2}, {6, 0, 2}, {6, 0, 0}, // cleared again
        {9, 2, 2}, {10, 2, 2}, {9, 2, 0}, {4, 4, 2}, {3, 4, 2}, {5, 4, 2},
        {4, 4, 0}, {10, 4, 2}, {7, 3, 2}, {8, 3, 2}, {7, 3, 0},
    };
    ShownSurface shown;
    StartSurface(shown, 11, 5);
    std::uint8_t expected[5][11] = {};
    for (const auto& w : writes) {
        PutPixel(shown.surface, w.x, w.y, w.colour);
        expected[w.y][w.x] = w.colour;
    }
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 11; ++x) {
            EXPECT_EQ(GetPixel(shown.surface, x, y), expected[y][x])
                << "at (" << x << ", " << y << ")";
        }
    }
}

TEST(SurfaceStore, HoldsTwoColoursAndAnyOtherReadsBackAsClearColour) {
    ShownSurface shown;
    StartSurface(shown, 16, 2);
    for (int x = 0; x < 16; ++x) {
        PutPixel(shown.surface, x, 0, MarkColour);
        // Over a marked pixel, each colour but MarkColour in turn.
        PutPixel(shown.surface, x, 0, static_cast<std::uint8_t>(x == MarkColour ? 0 : x));
        PutPixel(shown.surface, x, 1, MarkColour);
    }
    SetColor(shown.surface, 15); // the graphics library's first colour
    Line(shown.surface, 0, 1, 7, 1);
    EXPECT_EQ(Picture(shown.surface), "0000000000000000\n0000000022222222\n");
}

TEST(SurfaceStore, KeepsOneBitAPixelEightToAByte) {
    // An 8000 x 8000 picture in 8,000,000 bytes.
    const struct {
        std::int32_t width;
        std::int32_t bytesPerRow;
    } sizes[] = {{1, 1}, {7, 1}, {8, 1}, {9, 2}, {160, 20}, {8000, 1000}, {32760, 4095}};
    for (const auto& size : sizes) {
        ShownSurface shown;
        StartSurface(shown, size.width, 2);
        EXPECT_EQ(shown.surface.bytesPerRow, size.bytesPerRow) << "width " << size.width;
        EXPECT_EQ(StoredRow(shown.surface, 1) - StoredRow(shown.surface, 0), size.bytesPerRow)
            << "width " << size.width;
    }
}

TEST(SurfaceStore, OutsideReadsZeroAndWritesThereChangeNothing) {
    const struct {
        int x, y;
    } outside[] = {{-1, 0}, {0, -1}, {5, 0}, {5, 2}, {0, 3}, {4, 3}, {-32768, 32767}, {32767, 1}};
    ShownSurface shown;
    StartSurface(shown, 5, 3);
    PutPixel(shown.surface, 0, 1,
             MarkColour); // beside where a write past the row's end would wrap to
    for (const auto& p : outside) {
        PutPixel(shown.surface, p.x, p.y, MarkColour);
        EXPECT_EQ(GetPixel(shown.surface, p.x, p.y), 0) << "at (" << p.x << ", " << p.y << ")";
    }
    EXPECT_EQ(Picture(shown.surface), "00000\n20000\n00000\n");
}

TEST(SurfaceStore, ChangesAreMarkedForTheWindow) {
    ShownSurface shown;
    StartSurface(shown, 4, 4);
    const std::size_t before = HeadlessWindow(shown.window).staleMarks;
    PutPixel(shown.surface, 1, 1, MarkColour);
    EXPECT_GT(HeadlessWindow(shown.window).staleMarks, before);
    const std::size_t afterPixel = HeadlessWindow(shown.window).staleMarks;
    SetColor(shown.surface, MarkColour);
    Line(shown.surface, 0, 0, 3, 3);
    EXPECT_GT(HeadlessWindow(shown.window).staleMarks, afterPixel);
}

TEST(SurfaceStore, CloseGraphClosesTheWindow) {
    ShownSurface shown;
    StartSurface(shown, 4, 4);
    EXPECT_TRUE(HeadlessWindow(shown.window).opened);
    EXPECT_EQ(HeadlessWindow(shown.window).openingTitle, "vt_conv: test.bmp");
    CloseGraph(shown.surface);
    EXPECT_FALSE(HeadlessWindow(shown.window).opened);
    EXPECT_FALSE(shown.surface.started);
}

TEST(SurfaceRows, APackedRowLandsOnItsRowAloneAndReadsBackPixelByPixel) {
    ShownSurface shown;
    StartSurface(shown, 11, 3);
    PutPixel(shown.surface, 10, 0, MarkColour);
    PutPixel(shown.surface, 0, 2, MarkColour);
    const std::size_t before = HeadlessWindow(shown.window).staleMarks;
    // Two bytes for eleven pixels: 1001 1010 | 111 and five bits past the row.
    const std::uint8_t cells[] = {0x9A, 0xFF};
    PutRowCells(shown.surface, 1, cells);
    EXPECT_EQ(Picture(shown.surface), "00000000002\n20022020222\n20000000000\n");
    EXPECT_GT(HeadlessWindow(shown.window).staleMarks, before);
    // The bits past the row were not taken: a marked run stops at its end.
    EXPECT_EQ(StoredRow(shown.surface, 1)[1], 0xE0);
    EXPECT_EQ(MeasureRowRun(shown.surface, 8, 1, 16, true), 3);
    PutRowCells(shown.surface, -1, cells); // outside: nothing changes
    PutRowCells(shown.surface, 3, cells);
    EXPECT_EQ(Picture(shown.surface), "00000000002\n20022020222\n20000000000\n");
}

// The run measured along a row, pixel by pixel, as the encoder used to count it.
std::int32_t CountRun(const Surface& surface, std::int32_t x, std::int32_t y, std::int32_t end,
                      bool marked) {
    std::int32_t at = x;
    while (at < end && (GetPixel(surface, at, y) == MarkColour) == marked) {
        ++at;
    }
    return std::max(at - x, 0);
}

TEST(SurfaceRows, RunsAlongARowMatchThePixelByPixelCountEverywhere) {
    // Rows long enough for several steps of a word, of widths on either side
    // of a byte's and a word's edge, with long stretches of each colour and
    // lone pixels.
    std::mt19937 random(11);
    for (const std::int32_t width : {1, 7, 8, 9, 33, 57, 63, 64, 65, 97, 130, 200}) {
        ShownSurface shown;
        StartSurface(shown, width, 6);
        for (std::int32_t y = 0; y < 6; ++y) {
            std::int32_t x = 0;
            while (x < width) {
                const std::int32_t length = 1 + static_cast<std::int32_t>(random() % 80);
                const std::uint8_t colour = random() % 2 == 0 ? MarkColour : ClearColour;
                for (std::int32_t i = 0; i < length && x < width; ++i, ++x) {
                    PutPixel(shown.surface, x, y, colour);
                }
            }
        }
        for (std::int32_t y = -1; y <= 6; ++y) {
            for (std::int32_t x = -2; x <= width + 1; ++x) {
                for (const std::int32_t end : {width, width + 3, x + 5}) {
                    for (const bool marked : {true, false}) {
                        ASSERT_EQ(MeasureRowRun(shown.surface, x, y, end, marked),
                                  CountRun(shown.surface, x, y, end, marked))
                            << "width " << width << " at (" << x << ", " << y << ") to " << end
                            << (marked ? " marked" : " clear");
                    }
                }
            }
        }
    }
}

// A row of width pixels, each marked by chance (one in every `every`), none
// past the row's end.
std::vector<std::uint8_t> RandomRow(std::mt19937& random, std::int32_t width, unsigned every) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(CellBytesFor(width)));
    for (std::int32_t x = 0; x < width; ++x) {
        SetPixelMarked(row.data(), x, random() % every == 0);
    }
    return row;
}

TEST(CellBits, AnyMarkedInASpanMatchesThePixelsOneByOne) {
    // Lone marked pixels (a thin wall) and dense ones, on rows that end on
    // either side of a byte's and a word's edge, over every span.
    std::mt19937 random(5);
    for (const std::int32_t width : {1, 7, 8, 9, 57, 63, 64, 65, 130, 200}) {
        for (const unsigned every : {1000u, 40u, 2u}) {
            const std::vector<std::uint8_t> row = RandomRow(random, width, every);
            for (std::int32_t from = 0; from < width; ++from) {
                bool expected = false;
                for (std::int32_t to = from + 1; to <= width; ++to) {
                    expected = expected || PixelMarked(row.data(), to - 1);
                    ASSERT_EQ(AnyPixelMarked(row.data(), row.size(), from, to), expected)
                        << "width " << width << ", pixels " << from << " to " << to;
                }
            }
        }
    }
}

TEST(CellBits, FillingASpanSetsItAloneAndKeepsTheRest) {
    std::mt19937 random(9);
    constexpr std::int32_t kWidth = 40;
    for (std::int32_t from = 0; from <= kWidth; ++from) {
        for (std::int32_t to = from; to <= kWidth; ++to) {
            for (const bool marked : {true, false}) {
                std::vector<std::uint8_t> row = RandomRow(random, kWidth, 2);
                const std::vector<std::uint8_t> before = row;
                FillPixels(row.data(), from, to, marked);
                for (std::int32_t x = 0; x < kWidth; ++x) {
                    const bool inside = x >= from && x < to;
                    ASSERT_EQ(PixelMarked(row.data(), x),
                              inside ? marked : PixelMarked(before.data(), x))
                        << "pixels " << from << " to " << to << ", at " << x;
                }
            }
        }
    }
}

TEST(CellBits, AWordReadsTheRowFromAnyPixelWithNothingPastItsEnd) {
    // 11 bytes: a word read from byte 4 on reaches past the end, which reads as 0.
    std::mt19937 random(3);
    const std::vector<std::uint8_t> row = RandomRow(random, 88, 2);
    for (std::int32_t x = 0; x < 88; ++x) {
        const std::uint64_t word = PixelWordAt(row.data(), x, row.size());
        for (std::int32_t i = 0; i < PixelsInWordAt(x); ++i) {
            const bool expected = x + i < 88 && PixelMarked(row.data(), x + i);
            ASSERT_EQ((word >> (63 - i)) & 1, expected ? 1u : 0u) << "from " << x << ", bit " << i;
        }
    }
}

// A line from (x1, y1) to (x2, y2) must be one pixel per step of the longer
// axis, 8-connected, with both ends, and nothing else drawn.
struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
};

const LineCase kLines[] = {
    {"single point", 5, 5, 5, 5},
    {"horizontal right", 1, 4, 10, 4},
    {"horizontal left", 10, 4, 1, 4},
    {"vertical down", 3, 1, 3, 9},
    {"vertical up", 3, 9, 3, 1},
    {"diagonal", 0, 0, 9, 9},
    {"shallow right-down", 0, 2, 11, 6},
    {"shallow right-up", 0, 6, 11, 2},
    {"shallow left-down", 11, 2, 0, 6},
    {"shallow left-up", 11, 6, 0, 2},
    {"steep right-down", 2, 0, 6, 11},
    {"steep right-up", 2, 11, 6, 0},
    {"steep left-down", 6, 0, 2, 11},
    {"steep left-up", 6, 11, 2, 0},
    {"one step", 4, 4, 5, 5},
};

TEST(SurfaceLine, DrawsBothEndsAndAContiguousPathInEveryOctant) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.name);
        ShownSurface shown;
        StartSurface(shown, 12, 12);
        SetColor(shown.surface, MarkColour);
        Line(shown.surface, c.x1, c.y1, c.x2, c.y2);
        const auto drawn = DrawnPixels(shown.surface);
        EXPECT_TRUE(drawn.count({c.x1, c.y1})) << "first end missing";
        EXPECT_TRUE(drawn.count({c.x2, c.y2})) << "second end missing";
        const int dx = std::abs(c.x2 - c.x1);
        const int dy = std::abs(c.y2 - c.y1);
        ASSERT_EQ(drawn.size(), static_cast<std::size_t>(std::max(dx, dy) + 1))
            << Picture(shown.surface);
        // One pixel on each row (steep) or column (shallow), each within half a
        // pixel of the ideal line and next to the one before.
        const bool steep = dy > dx;
        std::set<int> majors;
        for (const auto& [x, y] : drawn) {
            majors.insert(steep ? y : x);
            const double along = steep ? y - c.y1 : x - c.x1;
            const double slope = steep ? (dy == 0 ? 0.0 : double(c.x2 - c.x1) / (c.y2 - c.y1))
                                       : (dx == 0 ? 0.0 : double(c.y2 - c.y1) / (c.x2 - c.x1));
            const double ideal = (steep ? c.x1 : c.y1) + slope * along;
            EXPECT_LE(std::abs((steep ? x : y) - ideal), 0.5 + 1e-9)
                << "(" << x << ", " << y << ") strays from the line\n"
                << Picture(shown.surface);
        }
        EXPECT_EQ(majors.size(), drawn.size()) << "two pixels on one step\n"
                                               << Picture(shown.surface);
    }
}

TEST(SurfaceLine, OverwritesInTheCurrentColour) {
    ShownSurface shown;
    StartSurface(shown, 6, 3);
    for (int x = 0; x < 6; ++x) {
        PutPixel(shown.surface, x, 1, 2);
    }
    SetColor(shown.surface, 0);
    Line(shown.surface, 1, 1, 4, 1);
    SetColor(shown.surface, MarkColour);
    Line(shown.surface, 0, 0, 0, 0);
    EXPECT_EQ(Picture(shown.surface), "200000\n200002\n000000\n");
}

TEST(SurfaceLine, IsClippedToTheStoreWithoutWrapping) {
    ShownSurface shown;
    StartSurface(shown, 8, 6);
    SetColor(shown.surface, MarkColour);
    Line(shown.surface, -3, -3, 2, 2); // enters at the top-left corner
    Line(shown.surface, 5, 4, 20, 4);  // leaves on the right: nothing may wrap into row 5
    Line(shown.surface, 6, -9, 6, -1); // wholly above
    Line(shown.surface, -2, 5, -9, 5); // wholly left
    EXPECT_EQ(Picture(shown.surface), "20000000\n"
                                      "02000000\n"
                                      "00200000\n"
                                      "00000000\n"
                                      "00000222\n"
                                      "00000000\n");
}

// A window that never came up: drawing or reading ends the run with status 1
// and the graphics library's message on the console.
TEST(SurfaceFailedStart, DrawingOrReadingEndsTheRunWithStatusOne) {
    const struct {
        const char* name;
        void (*touch)(Surface&);
    } touches[] = {
        {"PutPixel", [](Surface& surface) { PutPixel(surface, 0, 0, MarkColour); }},
        {"GetPixel", [](Surface& surface) { GetPixel(surface, 0, 0); }},
        {"SetColor", [](Surface& surface) { SetColor(surface, MarkColour); }},
        {"Line", [](Surface& surface) { Line(surface, 0, 0, 1, 1); }},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& t : touches) {
        SCOPED_TRACE(t.name);
        EXPECT_EXIT(
            RunAsProgram([&] {
                int keys[2];
                if (pipe(keys) != 0) {
                    std::abort();
                }
                // The console writes to standard error here, where the check can see it.
                ShownSurface shown;
                OpenConsoleOn(shown.console, keys[0], STDERR_FILENO);
                ScriptWindowEvents(shown.window, {});
                ScriptWindowFailure(shown.window, "x11 not available (DISPLAY is not set)");
                InitGraph(shown.surface, shown.window, shown.console, 16, 16, "vt_conv: test.bmp");
                t.touch(shown.surface);
            }),
            testing::ExitedWithCode(1),
            "BGI Error: Graphics not initialized \\(use InitGraph\\)\r\n"
            "vt_conv: cannot open the picture's window: x11 not available \\(DISPLAY is not "
            "set\\)");
    }
}

} // namespace
