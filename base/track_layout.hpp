// SPDX-License-Identifier: GPL-2.0-or-later
// The byte layout of a track file: a TI-89/TI-92 link file for one string
// variable, whose data is the track record with the run-length stream and the
// comment inside it. Offsets are file offsets unless said otherwise. Nothing
// here does I/O, so a program that reads track files can use it as well.
//
// offset  width  order  value
//      0      8         "**TI92**"                 signature
//      8      2         01 00                      fixed
//     10      8         "main", 00, 3 blanks       default folder
//     18     40         fixed text                 file comment
//     58      2  LE     1                          number of variables
//     60      4  LE     82                         offset of the data block
//     64      8         track name, 00 padding     variable name
//     72      1         0C                         variable type: string
//     73      1         00                         attribute
//     74      2         00 00                      reserved
//     76      4  LE     151 + r + k                file length
//     80      2         A5 5A                      data marker
//     82      4         00 00 00 00                start of the data block
//     86      2  BE     61 + r + k                 variable size
//     88     58         track record, fixed part
//    146      r         run-length stream
//  146+r      1         00                         string's opening zero
//  147+r      k         comment
//  147+r+k    1         00                         string's closing zero
//  148+r+k    1         2D                         string tag
//  149+r+k    2  LE     16-bit sum of 86..148+r+k  checksum
#pragma once

#include "base/track_geometry.hpp"
#include "base/words.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- Container header ----

constexpr std::size_t kSignatureAt = 0;
constexpr std::size_t kSignatureWidth = 8;
constexpr std::string_view kSignature = "**TI92**";

constexpr std::size_t kFixedPairAt = 8;
constexpr std::size_t kFixedPairWidth = 2;
constexpr std::string_view kFixedPair{"\x01\x00", 2};

// The four letters, a zero byte, then three blanks (not zeros).
constexpr std::size_t kFolderAt = 10;
constexpr std::size_t kFolderWidth = 8;
constexpr std::string_view kFolder{"main\0   ", 8};

// 36 characters and 4 blanks, no terminator; the same in every file.
constexpr std::size_t kFileCommentAt = 18;
constexpr std::size_t kFileCommentWidth = 40;
constexpr std::string_view kFileComment = "Track for Vantrel hiding in a string    ";

constexpr std::size_t kEntryCountAt = 58; // little-endian
constexpr std::size_t kEntryCountWidth = 2;
constexpr std::uint32_t kEntryCount = 1;

constexpr std::size_t kDataOffsetAt = 60; // little-endian
constexpr std::size_t kDataOffsetWidth = 4;
constexpr std::uint32_t kDataOffset = 82;

// The track name's characters, then zero bytes up to the width: a name keeps
// at most this many characters.
constexpr std::size_t kVariableNameAt = 64;
constexpr std::size_t kVariableNameWidth = 8;

constexpr std::size_t kVariableTypeAt = 72;
constexpr std::uint8_t kStringType = 0x0C;

constexpr std::size_t kAttributeAt = 73;
constexpr std::uint8_t kNoAttribute = 0x00;

constexpr std::size_t kReservedAt = 74;
constexpr std::size_t kReservedWidth = 2;

// Length of the whole file, checksum included; zero until the file is finished.
constexpr std::size_t kFileLengthAt = 76; // little-endian
constexpr std::size_t kFileLengthWidth = 4;

constexpr std::size_t kDataMarkerAt = 80;
constexpr std::size_t kDataMarkerWidth = 2;
constexpr std::string_view kDataMarker = "\xA5\x5A";

constexpr std::size_t kDataStartAt = 82; // where the data offset points
constexpr std::size_t kDataStartWidth = 4;

// Bytes from the record's first byte up to and including the string tag; zero
// until the file is finished. The checksum's range begins here.
constexpr std::size_t kVariableSizeAt = 86; // big-endian
constexpr std::size_t kVariableSizeWidth = 2;

// ---- Track record, fixed part (record offset = file offset - 88) ----

constexpr std::size_t kRecordAt = 88;

constexpr std::size_t kRecordMagicAt = kRecordAt + 0; // "S" "C"
constexpr std::string_view kRecordMagic = "SC";
constexpr std::size_t kWidthBytesAt = kRecordAt + 2;   // picture width / 8
constexpr std::size_t kHeightPixelsAt = kRecordAt + 4; // picture height
constexpr std::size_t kFirstPresetValueAt = kRecordAt + 6;
constexpr std::size_t kFirstPresetNameAt = kRecordAt + 8;
constexpr std::size_t kFirstPresetEndAt = kRecordAt + 11;
constexpr std::size_t kSecondPresetValueAt = kRecordAt + 12;
constexpr std::size_t kSecondPresetNameAt = kRecordAt + 14;
constexpr std::size_t kSecondPresetEndAt = kRecordAt + 17;
constexpr std::size_t kLapsAt = kRecordAt + 18;
constexpr std::size_t kStartXAt = kRecordAt + 20; // start point x * 64
constexpr std::size_t kStartYAt = kRecordAt + 22; // start point y * 64
constexpr std::size_t kStartAngleAt = kRecordAt + 24;
constexpr std::size_t kSegmentsAt = kRecordAt + 26; // four of x1, y1, x2, y2
constexpr std::size_t kSegmentWidth = 8;
constexpr std::size_t kSegmentCount = 4;
constexpr std::size_t kRecordFixedWidth = 58;

// Every number of the record is a big-endian word of this width.
constexpr std::size_t kRecordWordWidth = 2;

constexpr std::uint32_t kFirstPresetValue = 30000;
constexpr std::uint32_t kSecondPresetValue = 999;
constexpr std::string_view kPresetName = "XXX";
constexpr std::uint8_t kPresetNameEnd = 0x00;

// Start positions are fixed-point numbers with 6 fraction bits.
constexpr unsigned kStartPointShift = 6;

// A start position in pixels as the record stores it: times 64, kept to 16 bits.
constexpr std::uint16_t StartFixedPoint(std::int16_t pixels) {
    return Low16(std::int64_t{Low16(pixels)} << kStartPointShift);
}
// The whole pixels of a stored start position.
constexpr std::int32_t StartPixels(std::uint16_t fixedPoint) {
    return fixedPoint >> kStartPointShift;
}

// The largest x or y of a start that the record holds: it keeps the start
// times 64 in 16 bits, so 1024 and more would be stored as another place.
constexpr std::int64_t kMostStartPosition = 0xFFFF >> kStartPointShift;
static_assert(kMostStartPosition == 1023 && StartPixels(StartFixedPoint(1023)) == 1023);

// Why a start at (x, y) cannot be kept in a track, in words; empty when each
// of x and y lies from 0 to kMostStartPosition.
std::string StartPositionProblem(std::int64_t x, std::int64_t y);

// ---- Behind the fixed part ----

constexpr std::size_t kRunStreamAt = kRecordAt + kRecordFixedWidth;
constexpr std::uint8_t kStringOpeningZero = 0x00;
constexpr std::uint8_t kStringClosingZero = 0x00;
constexpr std::uint8_t kStringTag = 0x2D;
constexpr std::size_t kChecksumWidth = 2; // little-endian, behind the string tag

// The longest comment: what the console's answer line holds, in calculator
// characters, each stored as one byte.
constexpr std::size_t kLongestComment = 126;

// Variable size = kVariableOverhead + r + k: the fixed part, the opening zero,
// the closing zero and the tag.
constexpr std::size_t kVariableOverhead = kRecordFixedWidth + 3;
constexpr std::size_t kLargestVariable = 65535; // what the 16-bit size field holds
// The longest stream that leaves room for the longest comment.
constexpr std::size_t kLongestRunStream = kLargestVariable - kVariableOverhead - kLongestComment;

// ---- Run-length stream ----
//
// The picture in raster order (top row first, each row left to right, rows not
// marked) as alternating runs, the first of MarkColour (0 pixels long when the
// top-left pixel is ClearColour). Only the lengths are stored, one code a run:
//
//   length 0 to 254       n                    1 byte
//   length 255 to 65535   FF, n high, n low    3 bytes
//
// There is no length, colour byte or end marker: the stream ends when its runs
// cover every pixel.

constexpr std::uint32_t kLongestShortRun = 254;
constexpr std::uint8_t kLongRunMarker = 0xFF;
constexpr std::uint32_t kLongestRun = 65535;

// The number of bytes of a run's code.
constexpr std::size_t RunCodeWidth(std::uint32_t length) {
    return length > kLongestShortRun ? 3 : 1;
}

// The run whose code begins at bytes[at], read no further than end: its length,
// and the code's width, 0 when the code is cut short by end.
struct RunCode {
    std::uint32_t length = 0;
    std::size_t width = 0;
};
constexpr RunCode ReadRunCode(const std::uint8_t* bytes, std::size_t at, std::size_t end) {
    if (at >= end) {
        return {};
    }
    if (bytes[at] != kLongRunMarker) {
        return {bytes[at], 1};
    }
    if (at + 3 > end) {
        return {};
    }
    return {WordAt(bytes + at + 1, 2, ByteOrder::BigEndian), 3};
}

// Each field follows the one before it without a gap.
static_assert(kSignatureAt + kSignatureWidth == kFixedPairAt);
static_assert(kFixedPairAt + kFixedPairWidth == kFolderAt);
static_assert(kFolderAt + kFolderWidth == kFileCommentAt);
static_assert(kFileCommentAt + kFileCommentWidth == kEntryCountAt);
static_assert(kEntryCountAt + kEntryCountWidth == kDataOffsetAt);
static_assert(kDataOffsetAt + kDataOffsetWidth == kVariableNameAt);
static_assert(kVariableNameAt + kVariableNameWidth == kVariableTypeAt);
static_assert(kVariableTypeAt + 1 == kAttributeAt);
static_assert(kAttributeAt + 1 == kReservedAt);
static_assert(kReservedAt + kReservedWidth == kFileLengthAt);
static_assert(kFileLengthAt + kFileLengthWidth == kDataMarkerAt);
static_assert(kDataMarkerAt + kDataMarkerWidth == kDataStartAt);
static_assert(kDataStartAt + kDataStartWidth == kVariableSizeAt);
static_assert(kDataStartAt == kDataOffset);
static_assert(kVariableSizeAt + kVariableSizeWidth == kRecordAt);
static_assert(kFirstPresetNameAt + kPresetName.size() == kFirstPresetEndAt);
static_assert(kSecondPresetNameAt + kPresetName.size() == kSecondPresetEndAt);
static_assert(kSecondPresetEndAt + 1 == kLapsAt);
static_assert(kSegmentsAt + kSegmentCount * kSegmentWidth == kRunStreamAt);
static_assert(kRunStreamAt == 146);
static_assert(kSignature.size() == kSignatureWidth && kFixedPair.size() == kFixedPairWidth &&
              kFolder.size() == kFolderWidth && kFileComment.size() == kFileCommentWidth &&
              kDataMarker.size() == kDataMarkerWidth);
