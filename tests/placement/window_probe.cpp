// SPDX-License-Identifier: GPL-2.0-or-later
// Opens the real window for a picture of the given size, runs the placement,
// and prints what it placed and a few surface pixels, for the window test to
// drive with real pointer events.
//
//   window_probe WIDTH HEIGHT
//
// The picture is colour 0 with a frame of MarkColour along its edges.

#include "console/line_editor.hpp"
#include "console/number_word.hpp"
#include "console/questions.hpp"
#include "conversion/run.hpp"
#include "placement/placement.hpp"
#include "surface/surface.hpp"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_probe WIDTH HEIGHT\n");
        return 2;
    }
    const std::int32_t width = std::atoi(argv[1]);
    const std::int32_t height = std::atoi(argv[2]);
    // A window that cannot open reports on the console: standard error here.
    int keys[2];
    if (pipe(keys) != 0) {
        return 2;
    }
    Run run;
    OpenConsoleOn(run.console, keys[0], STDERR_FILENO);
    Surface& surface = run.surface;
    InitGraph(surface, run.window, run.console, width, height, "vt_conv: window probe");
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            PutPixel(surface, x, y, edge ? MarkColour : ClearColour);
        }
    }
    SegmentTable segments;
    StartPoint start;
    PlaceLayout(run.pointer, run.window, run.console, width, height, segments, start);
    DrawFourthSegment(surface, segments[3]);

    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        std::printf("segment %zu: %d %d %d %d\n", i + 1, s.x1, s.y1, s.x2, s.y2);
    }
    std::printf("start: %d %d\n", start.x, start.y);
    // The colour at each clicked centre: only the fourth segment's are drawn.
    std::printf("centres:");
    for (const Segment& s : segments) {
        std::printf(" %d %d", GetPixel(surface, s.x1 + 4, s.y1 + 4),
                    GetPixel(surface, s.x2 + 4, s.y2 + 4));
    }
    std::printf(" %d\n", GetPixel(surface, start.x + 4, start.y + 4));
    std::printf("frame: %d %d\n", GetPixel(surface, 0, 0),
                GetPixel(surface, width - 1, height - 1));
    CloseGraph(surface);
    return 0;
}
