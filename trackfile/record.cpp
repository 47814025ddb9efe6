// SPDX-License-Identifier: GPL-2.0-or-later
// The track record: the fixed part the game reads (offsets 88 to 145) and,
// behind the run-length stream, the string's opening zero and the comment the
// calculator shows.

#include "base/bytefile.hpp"
#include "base/failure.hpp"
#include "base/track_layout.hpp"
#include "base/words.hpp"
#include "trackfile/trackfile.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Call sites, for the failure message's location.
constexpr std::uint16_t kRecordMagicSite = 1;
constexpr std::uint16_t kWidthBytesSite = 2;
constexpr std::uint16_t kHeightPixelsSite = 3;
constexpr std::uint16_t kFirstPresetValueSite = 4;
constexpr std::uint16_t kFirstPresetNameSite = 5;
constexpr std::uint16_t kFirstPresetEndSite = 6;
constexpr std::uint16_t kSecondPresetValueSite = 7;
constexpr std::uint16_t kSecondPresetNameSite = 8;
constexpr std::uint16_t kSecondPresetEndSite = 9;
constexpr std::uint16_t kLapsSite = 11;
constexpr std::uint16_t kStartXSite = 12;
constexpr std::uint16_t kStartYSite = 13;
constexpr std::uint16_t kStartAngleSite = 15;
constexpr std::uint16_t kSegmentsSite = 16; // 16 to 31: segment 1 x1, y1, x2, y2, segment 2 ...
constexpr std::uint16_t kCommentLengthSite = 32;
constexpr std::uint16_t kMoveToCommentSite = 33;
constexpr std::uint16_t kOpeningZeroSite = 34;
constexpr std::uint16_t kCommentCharacterSite = 35;

void WriteRecordByte(ByteFile& track, std::uint8_t byte, std::uint16_t site) {
    CheckOperation(WriteByte(track, byte), At(kRecordSites, site));
}

// Every number of the record: its low 16 bits, high byte first.
void WriteRecordWord(ByteFile& track, std::uint32_t value, std::uint16_t site) {
    for (std::size_t i = 0; i < kRecordWordWidth; ++i) {
        WriteRecordByte(track, WordByte(value, kRecordWordWidth, ByteOrder::BigEndian, i), site);
    }
}

void WriteRecordText(ByteFile& track, std::string_view text, std::uint16_t site) {
    for (const char c : text) {
        WriteRecordByte(track, static_cast<std::uint8_t>(c), site);
    }
}

} // namespace

// Called with the file at offset 88; leaves it at 146, the stream's first byte.
void WriteTrackRecord(ByteFile& track, std::int32_t width, std::int32_t height,
                      const SegmentTable& segments, StartPoint start, std::int16_t laps,
                      std::int16_t startAngle) {
    WriteRecordText(track, kRecordMagic, kRecordMagicSite); // 88  "SC"
    WriteRecordWord(track, Low16(width / kPixelsPerWidthByte),
                    kWidthBytesSite);                                   // 90 width in bytes
    WriteRecordWord(track, Low16(height), kHeightPixelsSite);           // 92  height
    WriteRecordWord(track, kFirstPresetValue, kFirstPresetValueSite);   // 94  30000
    WriteRecordText(track, kPresetName, kFirstPresetNameSite);          // 96  "XXX"
    WriteRecordByte(track, kPresetNameEnd, kFirstPresetEndSite);        // 99  00
    WriteRecordWord(track, kSecondPresetValue, kSecondPresetValueSite); // 100 999
    WriteRecordText(track, kPresetName, kSecondPresetNameSite);         // 102 "XXX"
    WriteRecordByte(track, kPresetNameEnd, kSecondPresetEndSite);       // 105 00
    WriteRecordWord(track, Low16(laps), kLapsSite);                     // 106 laps
    WriteRecordWord(track, StartFixedPoint(start.x), kStartXSite);      // 108 start x * 64
    WriteRecordWord(track, StartFixedPoint(start.y), kStartYSite);      // 110 start y * 64
    WriteRecordWord(track, Low16(startAngle), kStartAngleSite);         // 112 degrees as given

    // 114, 122, 130, 138: the segments in click order, in surface pixels.
    std::uint16_t site = kSegmentsSite;
    for (const Segment& segment : segments) {
        WriteRecordWord(track, Low16(segment.x1), site++);
        WriteRecordWord(track, Low16(segment.y1), site++);
        WriteRecordWord(track, Low16(segment.x2), site++);
        WriteRecordWord(track, Low16(segment.y2), site++);
    }
}

// The opening zero makes the comment the calculator string's visible text.
void AppendComment(ByteFile& track, std::string_view comment) {
    std::int64_t end = 0;
    CheckOperation(FileLength(track, end), At(kRecordSites, kCommentLengthSite));
    CheckOperation(SeekTo(track, end), At(kRecordSites, kMoveToCommentSite));
    WriteRecordByte(track, kStringOpeningZero, kOpeningZeroSite);
    WriteRecordText(track, comment, kCommentCharacterSite);
}
