// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' model of a track file (see track_oracle.hpp).
//
// The file, offsets in bytes (LE little-endian, BE big-endian; r is the
// stream's length, k the comment's):
//
//   0  "**TI92**"            signature
//   8  01 00                 fixed
//  10  "main" 00 20 20 20    folder: the letters, a zero, three blanks
//  18  40 characters         "Track for Vantrel hiding in a string" and 4 blanks
//  58  01 00                 LE, one variable
//  60  52 00 00 00           LE, its data at 82
//  64  name, zero padding    8 bytes
//  72  0C 00 00 00           string type, no attribute, reserved
//  76  file length           LE, 4 bytes: 151 + r + k
//  80  A5 5A                 data marker
//  82  00 00 00 00           start of the data block
//  86  variable size         BE: 61 + r + k
//  88  "SC"                  the track record, every number BE:
//  90  width / 8, height, 30000 "XXX" 00, 999 "XXX" 00, laps,
//      start x * 64, start y * 64, start angle, segments 1 to 4 (x1 y1 x2 y2)
// 146  the run-length stream: runs alternating marked, clear, marked ...
//      from the top-left pixel, the first 0 long when that pixel is clear;
//      a length below 255 is one byte, any other FF and the length BE
// 146+r    00 (the string's opening zero), the comment, 00, 2D (string tag)
// 149+r+k  checksum, LE: the 16-bit sum of the bytes from 86 up to the tag

#include "tests/support/track_oracle.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

Picture ClearPicture(std::int32_t width, std::int32_t height) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.marked.assign(static_cast<std::size_t>(std::max(width, 0)) *
                              static_cast<std::size_t>(std::max(height, 0)),
                          false);
    return picture;
}

Picture WithBoxes(Picture picture, const std::vector<Box>& boxes) {
    for (const Box& box : boxes) {
        for (std::int32_t y = box.y; y < box.y + box.height; ++y) {
            for (std::int32_t x = box.x; x < box.x + box.width; ++x) {
                picture.marked[static_cast<std::size_t>(y) * picture.width + x] = true;
            }
        }
    }
    return picture;
}

Picture AlternatePixels(std::int32_t width, std::int32_t height) {
    Picture picture = ClearPicture(width, height);
    for (std::size_t i = 0; i < picture.marked.size(); i += 2) {
        picture.marked[i] = true;
    }
    return picture;
}

Picture AlternateRows(std::int32_t width, std::int32_t height) {
    Picture picture = ClearPicture(width, height);
    for (std::int32_t y = 0; y < height; y += 2) {
        for (std::int32_t x = 0; x < width; ++x) {
            picture.marked[static_cast<std::size_t>(y) * width + x] = true;
        }
    }
    return picture;
}

Picture WithLine(Picture picture, int x1, int y1, int x2, int y2) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int stepX = x1 < x2 ? 1 : -1;
    const int stepY = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    int x = x1;
    int y = y1;
    for (;;) {
        if (x >= 0 && y >= 0 && x < picture.width && y < picture.height) {
            picture.marked[static_cast<std::size_t>(y) * picture.width + x] = true;
        }
        if (x == x2 && y == y2) {
            return picture;
        }
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            y += stepY;
        }
    }
}

namespace {

void Append(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void AppendBig16(Bytes& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void PutLittle(Bytes& bytes, std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

std::uint32_t Word(std::int32_t value) {
    return static_cast<std::uint32_t>(value) & 0xFFFF;
}

std::string HexLine(const Bytes& bytes, std::size_t from, std::size_t to) {
    std::string line;
    char text[16];
    std::snprintf(text, sizeof text, "%6zu:", from);
    line += text;
    for (std::size_t i = from; i < to; ++i) {
        if (i < bytes.size()) {
            std::snprintf(text, sizeof text, " %02X", bytes[i]);
        } else {
            std::snprintf(text, sizeof text, " --");
        }
        line += text;
    }
    return line;
}

} // namespace

// Run lengths from the colour changes: a new run begins wherever a pixel
// differs from the colour the runs have reached, starting from marked.
Bytes ExpectedRunStream(const Picture& picture) {
    std::vector<std::uint32_t> runs;
    bool colour = true;
    std::uint32_t length = 0;
    for (const bool pixel : picture.marked) {
        if (pixel != colour) {
            runs.push_back(length);
            colour = pixel;
            length = 0;
        }
        ++length;
    }
    runs.push_back(length);

    Bytes stream;
    for (const std::uint32_t n : runs) {
        if (n < 255) {
            stream.push_back(static_cast<std::uint8_t>(n));
        } else {
            stream.push_back(0xFF);
            AppendBig16(stream, n);
        }
    }
    return stream;
}

Bytes TrackFileOf(const TrackInput& input) {
    Bytes file;
    Append(file, "**TI92**");                                 // 0   signature
    file.insert(file.end(), {0x01, 0x00});                    // 8   fixed
    Append(file, "main");                                     // 10  folder
    file.insert(file.end(), {0x00, 0x20, 0x20, 0x20});        //     zero, three blanks
    Append(file, "Track for Vantrel hiding in a string    "); // 18  file comment
    file.insert(file.end(), {0x01, 0x00});                    // 58  one variable
    file.insert(file.end(), {0x52, 0x00, 0x00, 0x00});        // 60  data at 82
    for (std::size_t i = 0; i < 8; ++i) {                     // 64  variable name
        file.push_back(i < input.name.size() ? static_cast<std::uint8_t>(input.name[i]) : 0x00);
    }
    file.insert(file.end(), {0x0C, 0x00, 0x00, 0x00}); // 72  string, no attribute, reserved
    file.insert(file.end(), {0x00, 0x00, 0x00, 0x00}); // 76  file length, filled in below
    file.insert(file.end(), {0xA5, 0x5A});             // 80  data marker
    file.insert(file.end(), {0x00, 0x00, 0x00, 0x00}); // 82  data block
    file.insert(file.end(), {0x00, 0x00});             // 86  variable size, filled in below
    Append(file, "SC");                                // 88  record magic
    AppendBig16(file, Word(input.picture.width / 8));  // 90  width in bytes
    AppendBig16(file, Word(input.picture.height));     // 92  height
    file.insert(file.end(), {0x75, 0x30, 0x58, 0x58, 0x58, 0x00}); // 94  preset 1
    file.insert(file.end(), {0x03, 0xE7, 0x58, 0x58, 0x58, 0x00}); // 100 preset 2
    AppendBig16(file, Word(input.laps));                           // 106 laps
    AppendBig16(file, Word(input.start.x) * 64);                   // 108 start x, 6 fraction bits
    AppendBig16(file, Word(input.start.y) * 64);                   // 110 start y
    AppendBig16(file, Word(input.angle));                          // 112 start angle
    for (const Segment& segment : input.segments) {                // 114 segments 1 to 4
        for (const std::int16_t value : {segment.x1, segment.y1, segment.x2, segment.y2}) {
            AppendBig16(file, Word(value));
        }
    }
    const Bytes stream = ExpectedRunStream(input.picture); // 146
    file.insert(file.end(), stream.begin(), stream.end());
    file.push_back(0x00); // the string's opening zero
    Append(file, input.comment);
    file.insert(file.end(), {0x00, 0x2D}); // closing zero, string tag

    const std::size_t variableSize = file.size() - 88;
    file[86] = static_cast<std::uint8_t>(variableSize >> 8);
    file[87] = static_cast<std::uint8_t>(variableSize & 0xFF);
    std::uint32_t sum = 0;
    for (std::size_t i = 86; i < file.size(); ++i) {
        sum += file[i];
    }
    file.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    file.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
    PutLittle(file, 76, static_cast<std::uint32_t>(file.size()), 4);
    return file;
}

Bytes ConvertedTrackFile(const TrackInput& input) {
    TrackInput drawn = input;
    const Segment& fourth = input.segments[3];
    drawn.picture =
        WithLine(input.picture, fourth.x1 + 4, fourth.y1 + 4, fourth.x2 + 4, fourth.y2 + 4);
    return TrackFileOf(drawn);
}

std::string DescribeMismatch(const Bytes& expected, const Bytes& actual) {
    if (expected == actual) {
        return "";
    }
    std::size_t first = 0;
    while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) {
        ++first;
    }
    const std::size_t from = first - first % 16 >= 16 ? first - first % 16 - 16 : 0;
    std::ostringstream text;
    text << "first difference at offset " << first << " (0x" << std::hex << first << std::dec
         << "); expected " << expected.size() << " bytes, got " << actual.size() << "\n";
    for (std::size_t line = from; line < from + 48; line += 16) {
        text << "  expected " << HexLine(expected, line, line + 16) << "\n";
        text << "  actual   " << HexLine(actual, line, line + 16) << "\n";
    }
    return text.str();
}

testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
    const std::string mismatch = DescribeMismatch(expected, actual);
    if (mismatch.empty()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << mismatch;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    if (from >= bytes.size()) {
        return {};
    }
    const std::size_t to = std::min(bytes.size(), from + count);
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}
