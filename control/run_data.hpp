// The data that passes from one stage of the conversion to the next.
#pragma once

#include <array>
#include <cstdint>

// Two clicked points, in picture pixels as the pointer reports them.
struct Segment {
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;
    std::int16_t x2 = 0;
    std::int16_t y2 = 0;
};

using SegmentTable = std::array<Segment, 4>;

struct StartPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
};
