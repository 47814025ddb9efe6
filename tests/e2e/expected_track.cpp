// SPDX-License-Identifier: GPL-2.0-or-later
// The end-to-end runs' inputs put into the tests' model of a track file.

#include "tests/e2e/expected_track.hpp"

#include <algorithm>

namespace {

constexpr int kCursorHalf = 4; // the pointer square is 8 pixels wide
constexpr int kCursorSize = 8;

} // namespace

Point StoredPoint(int px, int py, int pictureWidth, int pictureHeight) {
    Point point;
    point.x =
        static_cast<std::int16_t>(std::clamp(px - kCursorHalf, 0, pictureWidth - kCursorSize));
    point.y =
        static_cast<std::int16_t>(std::clamp(py - kCursorHalf, 0, pictureHeight - kCursorSize));
    return point;
}

Picture ConvertedPicture(const IndexPicture& picture) {
    const std::uint8_t markIndex = IndexAt(picture, 0, picture.height - 1);
    Picture converted = ClearPicture(picture.width, picture.height);
    for (std::size_t i = 0; i < picture.index.size(); ++i) {
        converted.marked[i] = picture.index[i] == markIndex;
    }
    return converted;
}

std::vector<std::uint8_t> ExpectedTrackFile(const IndexPicture& picture, const Layout& layout,
                                            const Answers& answers) {
    TrackInput input;
    input.name = answers.trackName;
    input.picture = ConvertedPicture(picture);
    for (std::size_t i = 0; i < input.segments.size(); ++i) {
        const Point* ends = layout.segments[i];
        input.segments[i] = Segment{ends[0].x, ends[0].y, ends[1].x, ends[1].y};
    }
    input.start = StartPoint{layout.start.x, layout.start.y};
    input.laps = answers.laps;
    input.angle = answers.startAngle;
    input.comment = answers.comment;
    return ConvertedTrackFile(input);
}
