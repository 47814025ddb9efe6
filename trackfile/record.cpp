// SPDX-License-Identifier: GPL-2.0-or-later
// The track record: the fixed part the game reads (offsets 88 to 145) and,
// behind the run-length stream, the string's opening zero and the comment the
// calculator shows.

#include "base/track_layout.hpp"
#include "base/words.hpp"
#include "trackfile/track_bytes.hpp"
#include "trackfile/trackfile.hpp"

#include <cstdint>
#include <string_view>

namespace {

// Every number of the record: its low 16 bits, high byte first.
void PutRecordWord(TrackFile& track, std::size_t at, std::uint32_t value) {
    PutWord(track, at, value, kRecordWordWidth, ByteOrder::BigEndian);
}

} // namespace

// Fills in the room that CreateTrackFile left ahead of the stream.
void WriteTrackRecord(TrackFile& track, std::int32_t width, std::int32_t height,
                      const SegmentTable& segments, StartPoint start, std::int16_t laps,
                      std::int16_t startAngle) {
    PutText(track, kRecordMagicAt, kRecordMagic);                            // "SC"
    PutRecordWord(track, kWidthBytesAt, Low16(width / kPixelsPerWidthByte)); // width in bytes
    PutRecordWord(track, kHeightPixelsAt, Low16(height));
    PutRecordWord(track, kFirstPresetValueAt, kFirstPresetValue); // 30000
    PutText(track, kFirstPresetNameAt, kPresetName);              // "XXX"
    track.bytes[kFirstPresetEndAt] = kPresetNameEnd;
    PutRecordWord(track, kSecondPresetValueAt, kSecondPresetValue); // 999
    PutText(track, kSecondPresetNameAt, kPresetName);
    track.bytes[kSecondPresetEndAt] = kPresetNameEnd;
    PutRecordWord(track, kLapsAt, Low16(laps));
    PutRecordWord(track, kStartXAt, StartFixedPoint(start.x)); // start x * 64
    PutRecordWord(track, kStartYAt, StartFixedPoint(start.y)); // start y * 64
    PutRecordWord(track, kStartAngleAt, Low16(startAngle));    // degrees as given

    // The segments in click order, in surface pixels: x1, y1, x2, y2 each.
    std::size_t at = kSegmentsAt;
    for (const Segment& segment : segments) {
        for (const std::int16_t value : {segment.x1, segment.y1, segment.x2, segment.y2}) {
            PutRecordWord(track, at, Low16(value));
            at += kRecordWordWidth;
        }
    }
}

// The opening zero makes the comment the calculator string's visible text.
void AppendComment(TrackFile& track, std::string_view comment) {
    track.bytes.push_back(kStringOpeningZero);
    track.bytes.insert(track.bytes.end(), comment.begin(), comment.end());
}
