// SPDX-License-Identifier: GPL-2.0-or-later
// The end-to-end runs' inputs put into the tests' model of a track file.

#include "tests/e2e/expected_track.hpp"

#include <algorithm>

namespace {

constexpr int kCursorHalf = 4; // the pointer square is 8 pixels wide
constexpr int kCursorSize = 8;

} // namespace

// Both pictureWidth and pictureHeight must be at least 8, because std::clamp needs its upper bound
// no lower than 0. With a width of 96, px 2 gives -2 and is stored as 0, while px 95 gives 91 and
// is stored as 88.
Point StoredPoint(int px, int py, int pictureWidth, int pictureHeight) {
    Point point;
    point.x =
        static_cast<std::int16_t>(std::clamp(px - kCursorHalf, 0, pictureWidth - kCursorSize));
    point.y =
        static_cast<std::int16_t>(std::clamp(py - kCursorHalf, 0, pictureHeight - kCursorSize));
    return point;
}

Picture ConvertedPicture(const IndexPicture& picture) {
    // The bottom-left pixel is compared with itself too, so it always ends up marked, and a
    // picture of one index is marked all over.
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
        // The order of the two ends is kept, since swapping them would change the segment handed
        // to the model.
        const Point* ends = layout.segments[i];
        input.segments[i] = Segment{ends[0].x, ends[0].y, ends[1].x, ends[1].y};
    }
    input.start = StartPoint{layout.start.x, layout.start.y};
    input.laps = answers.laps;
    input.angle = answers.startAngle;
    input.comment = answers.comment;
    return ConvertedTrackFile(input);
}

std::string WrittenLine(const std::string& program, const std::string& path,
                        const IndexPicture& picture, const std::vector<std::uint8_t>& track,
                        std::size_t commentLength) {
    // The runs counted in the stream: three bytes for a long run, one for a short.
    constexpr std::size_t kStreamAt = 146;
    constexpr std::size_t kBehindStream = 1 + 2 + 2; // opening zero; closing zero, tag; checksum
    // The subtraction is unsigned, so the track must hold at least these bytes, and commentLength
    // must be the length of the comment stored in it.
    const std::size_t end = track.size() - kBehindStream - commentLength;
    std::size_t runs = 0;
    // Stepping over a long run whole keeps a 0xFF in its second or third byte from counting as
    // another run: FF 10 FF 05 is two runs.
    for (std::size_t at = kStreamAt; at < end; at += track[at] == 0xFF ? 3 : 1) {
        ++runs;
    }
    return program + ": wrote " + path + ": " + std::to_string(picture.width) + " x " +
           std::to_string(picture.height) + ", " + std::to_string(runs) + " runs, " +
           std::to_string(track.size()) + " bytes\n";
}
