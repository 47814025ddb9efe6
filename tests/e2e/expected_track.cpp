// SPDX-License-Identifier: GPL-2.0-or-later
// The expected track file, byte by byte.
//
// Container (little-endian counts, big-endian variable size):
//   0 "**TI92**"   8 01 00   10 "main" 00 20 20 20   18 file comment (40)
//   58 entry count   60 data offset 82   64 variable name (8)   72 type 0C
//   73 attribute 00   74 00 00   76 file length   80 A5 5A   82 00 00 00 00
//   86 variable size   88 track record ... 00 comment 00 2D, checksum
// Track record (big-endian words), from 88:
//   "SC", width / 8, height, 30000 "XXX" 00, 999 "XXX" 00, laps,
//   start x * 64, start y * 64, start angle, segments 1-4 (x1 y1 x2 y2),
//   then the run stream from 146.
// Run stream: run lengths alternating Mark, Clear, ... starting with Mark;
//   n < 255 is one byte n, else FF hi lo.

#include "tests/e2e/expected_track.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

constexpr std::size_t kSignatureOffset = 0;
constexpr std::size_t kFolderOffset = 10;
constexpr std::size_t kFileCommentOffset = 18;
constexpr std::size_t kEntryCountOffset = 58;
constexpr std::size_t kVariableNameOffset = 64;
constexpr std::size_t kVariableTypeOffset = 72;
constexpr std::size_t kFileLengthOffset = 76;
constexpr std::size_t kDataMarkerOffset = 80;
constexpr std::size_t kVariableSizeOffset = 86;
constexpr std::size_t kRecordOffset = 88;
constexpr std::size_t kRunStreamOffset = 146;

constexpr char kSignature[] = "**TI92**";
constexpr char kFileComment[] = "Track for Vantrel hiding in a string    ";
constexpr std::size_t kFileCommentLength = 40;
constexpr std::size_t kVariableNameLength = 8;
constexpr std::uint8_t kStringType = 0x0C;
constexpr std::uint32_t kDataBlockOffset = 82;
constexpr std::uint8_t kStringTag = 0x2D;
constexpr std::uint16_t kFirstPresetValue = 30000;
constexpr std::uint16_t kSecondPresetValue = 999;
constexpr char kPresetName[] = "XXX";
constexpr int kShortRunLimit = 255; // runs this long or longer take three bytes
constexpr int kCursorHalf = 4;      // the pointer square is 8 pixels wide
constexpr int kCursorSize = 8;

void AppendText(std::vector<std::uint8_t>& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void AppendBig16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void AppendLittle16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendLittle32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    AppendLittle16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
    AppendLittle16(bytes, static_cast<std::uint16_t>(value >> 16));
}

void AppendPoint(std::vector<std::uint8_t>& bytes, Point point) {
    AppendBig16(bytes, static_cast<std::uint16_t>(point.x));
    AppendBig16(bytes, static_cast<std::uint16_t>(point.y));
}

// A failed layout check is a fault of this model, not of the program.
void CheckAt(const std::vector<std::uint8_t>& bytes, std::size_t offset, const char* field) {
    if (bytes.size() != offset) {
        std::fprintf(stderr, "expected_track: %s lies at %zu, not %zu\n", field, bytes.size(),
                     offset);
        std::abort();
    }
}

std::string HexLine(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
    std::ostringstream line;
    char text[16];
    std::snprintf(text, sizeof text, "%6zu:", from);
    line << text;
    for (std::size_t i = from; i < to; ++i) {
        if (i < bytes.size()) {
            std::snprintf(text, sizeof text, " %02X", bytes[i]);
        } else {
            std::snprintf(text, sizeof text, " --");
        }
        line << text;
    }
    return line.str();
}

} // namespace

Point StoredPoint(int px, int py, int pictureWidth, int pictureHeight) {
    Point point;
    point.x =
        static_cast<std::int16_t>(std::clamp(px - kCursorHalf, 0, pictureWidth - kCursorSize));
    point.y =
        static_cast<std::int16_t>(std::clamp(py - kCursorHalf, 0, pictureHeight - kCursorSize));
    return point;
}

std::vector<bool> ConvertedPicture(const IndexPicture& picture) {
    const std::uint8_t markIndex = IndexAt(picture, 0, picture.height - 1);
    std::vector<bool> marks(picture.index.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        marks[i] = picture.index[i] == markIndex;
    }
    return marks;
}

void DrawLine(std::vector<bool>& marks, int width, int x1, int y1, int x2, int y2) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int stepX = x1 < x2 ? 1 : -1;
    const int stepY = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    int x = x1;
    int y = y1;
    for (;;) {
        marks[static_cast<std::size_t>(y * width + x)] = true;
        if (x == x2 && y == y2) {
            return;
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

std::vector<std::uint8_t> EncodeRuns(const std::vector<bool>& marks) {
    std::vector<std::uint8_t> stream;
    std::size_t at = 0;
    bool colour = true; // the first run is MarkColour, 0 long when the top-left is clear
    do {
        int length = 0;
        while (at < marks.size() && marks[at] == colour) {
            ++length;
            ++at;
        }
        if (length < kShortRunLimit) {
            stream.push_back(static_cast<std::uint8_t>(length));
        } else {
            stream.push_back(0xFF);
            AppendBig16(stream, static_cast<std::uint16_t>(length));
        }
        colour = !colour;
    } while (at < marks.size());
    return stream;
}

std::vector<std::uint8_t> ExpectedTrackFile(const IndexPicture& picture, const Layout& layout,
                                            const Answers& answers) {
    std::vector<bool> marks = ConvertedPicture(picture);
    const Point* fourth = layout.segments[3];
    DrawLine(marks, picture.width, fourth[0].x + kCursorHalf, fourth[0].y + kCursorHalf,
             fourth[1].x + kCursorHalf, fourth[1].y + kCursorHalf);

    std::vector<std::uint8_t> bytes;
    CheckAt(bytes, kSignatureOffset, "signature");
    AppendText(bytes, kSignature);
    bytes.push_back(0x01);
    bytes.push_back(0x00);
    CheckAt(bytes, kFolderOffset, "folder");
    AppendText(bytes, "main");
    bytes.insert(bytes.end(), {0x00, 0x20, 0x20, 0x20});
    CheckAt(bytes, kFileCommentOffset, "file comment");
    AppendText(bytes, std::string(kFileComment, kFileCommentLength));
    CheckAt(bytes, kEntryCountOffset, "entry count");
    AppendLittle16(bytes, 1);
    AppendLittle32(bytes, kDataBlockOffset);
    CheckAt(bytes, kVariableNameOffset, "variable name");
    std::string name = answers.trackName.substr(0, kVariableNameLength);
    name.resize(kVariableNameLength, '\0');
    AppendText(bytes, name);
    CheckAt(bytes, kVariableTypeOffset, "variable type");
    bytes.push_back(kStringType);
    bytes.push_back(0x00); // attribute
    bytes.insert(bytes.end(), {0x00, 0x00});
    CheckAt(bytes, kFileLengthOffset, "file length");
    AppendLittle32(bytes, 0); // filled in at the end
    CheckAt(bytes, kDataMarkerOffset, "data marker");
    bytes.insert(bytes.end(), {0xA5, 0x5A, 0x00, 0x00, 0x00, 0x00});
    CheckAt(bytes, kVariableSizeOffset, "variable size");
    AppendBig16(bytes, 0); // filled in at the end

    CheckAt(bytes, kRecordOffset, "track record");
    AppendText(bytes, "SC");
    AppendBig16(bytes, static_cast<std::uint16_t>(picture.width / 8));
    AppendBig16(bytes, static_cast<std::uint16_t>(picture.height));
    AppendBig16(bytes, kFirstPresetValue);
    AppendText(bytes, kPresetName);
    bytes.push_back(0x00);
    AppendBig16(bytes, kSecondPresetValue);
    AppendText(bytes, kPresetName);
    bytes.push_back(0x00);
    AppendBig16(bytes, static_cast<std::uint16_t>(answers.laps));
    AppendBig16(bytes, static_cast<std::uint16_t>(layout.start.x << 6));
    AppendBig16(bytes, static_cast<std::uint16_t>(layout.start.y << 6));
    AppendBig16(bytes, static_cast<std::uint16_t>(answers.startAngle));
    for (const Point* segment : layout.segments) {
        AppendPoint(bytes, segment[0]);
        AppendPoint(bytes, segment[1]);
    }
    CheckAt(bytes, kRunStreamOffset, "run stream");
    const std::vector<std::uint8_t> runs = EncodeRuns(marks);
    bytes.insert(bytes.end(), runs.begin(), runs.end());
    bytes.push_back(0x00); // the string's opening zero
    AppendText(bytes, answers.comment);
    bytes.push_back(0x00);
    bytes.push_back(kStringTag);

    const std::size_t lengthBeforeChecksum = bytes.size();
    const auto variableSize = static_cast<std::uint16_t>(lengthBeforeChecksum - kRecordOffset);
    bytes[kVariableSizeOffset] = static_cast<std::uint8_t>(variableSize >> 8);
    bytes[kVariableSizeOffset + 1] = static_cast<std::uint8_t>(variableSize & 0xFF);
    std::uint16_t sum = 0;
    for (std::size_t i = kVariableSizeOffset; i < lengthBeforeChecksum; ++i) {
        sum = static_cast<std::uint16_t>(sum + bytes[i]);
    }
    AppendLittle16(bytes, sum);
    const auto fileLength = static_cast<std::uint32_t>(bytes.size());
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[kFileLengthOffset + i] = static_cast<std::uint8_t>(fileLength >> (8 * i));
    }
    return bytes;
}

std::string DescribeMismatch(const std::vector<std::uint8_t>& expected,
                             const std::vector<std::uint8_t>& actual) {
    if (expected == actual) {
        return "";
    }
    std::size_t first = 0;
    while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) {
        ++first;
    }
    const std::size_t from = first - first % 16 >= 16 ? first - first % 16 - 16 : 0;
    std::ostringstream text;
    text << "first difference at offset " << first << " (expected " << expected.size()
         << " bytes, got " << actual.size() << ")\n";
    for (std::size_t line = from; line < from + 48; line += 16) {
        text << "  expected " << HexLine(expected, line, line + 16) << "\n";
        text << "  actual   " << HexLine(actual, line, line + 16) << "\n";
    }
    return text.str();
}
