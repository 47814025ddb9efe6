// SPDX-License-Identifier: GPL-2.0-or-later
// The end-to-end runs' inputs put into the tests' model of a track file.

#include "tests/e2e/expected_track.hpp"

#include <algorithm>

namespace {

// Turns a run's picture, clicks and answers into the bytes its track file must hold. The picture
// is reduced to marked and unmarked pixels, then packed with the placement and answers into one
// TrackInput for the track model. The plain and inverted variants differ only in the picture they
// hand over, and the report line is worked out from finished track bytes.
constexpr int kCursorHalf = 4; // the pointer square is 8 pixels wide
constexpr int kCursorSize = 8;

} // namespace

Point StoredPoint(int px, int py, int pictureWidth, int pictureHeight) {
    Point point;
    // On a picture 96 wide, a click at x 2 is stored as 0 and one at 95 as 88. The picture must be
    // at least 8 pixels wide, as std::clamp needs ordered bounds.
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

namespace {

std::vector<std::uint8_t> TrackFileOfConverted(Picture converted, const Layout& layout,
                                               const Answers& answers) {
    TrackInput input;
    input.name = answers.trackName;
    input.picture = std::move(converted);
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

} // namespace

std::vector<std::uint8_t> ExpectedTrackFile(const IndexPicture& picture, const Layout& layout,
                                            const Answers& answers) {
    return TrackFileOfConverted(ConvertedPicture(picture), layout, answers);
}

std::vector<std::uint8_t> ExpectedInvertedTrackFile(const IndexPicture& picture,
                                                    const Layout& layout, const Answers& answers) {
    const Picture converted = ConvertedPicture(picture);
    // Rounds up to whole bytes: 13 gives 20 / 8 * 8 = 16, and 16 stays 16.
    const std::int32_t trackWidth = (picture.width + 7) / 8 * 8;
    Picture inverted = ClearPicture(trackWidth, picture.height);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < trackWidth; ++x) {
            // The width test must come first: past the picture's edge, the source index would run
            // into the next row, or past the end on the last one.
            inverted.marked[static_cast<std::size_t>(y) * trackWidth + x] =
                x >= picture.width ||
                !converted.marked[static_cast<std::size_t>(y) * picture.width + x];
        }
    }
    return TrackFileOfConverted(inverted, layout, answers);
}

std::string WrittenLine(const std::string& program, const std::string& path,
                        const IndexPicture& picture, const std::vector<std::uint8_t>& track,
                        std::size_t commentLength) {
    // The runs counted in the stream: three bytes for a long run, one for a short.
    constexpr std::size_t kStreamAt = 146;
    constexpr std::size_t kBehindStream = 1 + 2 + 2; // opening zero; closing zero, tag; checksum
    // With 200 bytes and a comment of 40, the stream ends before offset 155.
    const std::size_t end = track.size() - kBehindStream - commentLength;
    std::size_t runs = 0;
    // Stepping over a long run's other two bytes keeps a 0xFF among them from counting as a new
    // run: 12 FF 01 2C 05 holds 3 runs.
    for (std::size_t at = kStreamAt; at < end; at += track[at] == 0xFF ? 3 : 1) {
        ++runs;
    }
    return program + ": wrote \"" + path + "\": " + std::to_string(picture.width) + " x " +
           std::to_string(picture.height) + ", " + std::to_string(runs) + " runs, " +
           std::to_string(track.size()) + " bytes\n";
}
