// SPDX-License-Identifier: GPL-2.0-or-later
// The track file checked field by field against its layout; nothing is read
// outside the file's bytes, whatever its size fields say.

#include "inspect/inspect.hpp"

#include "base/bytefile.hpp"
#include "base/calculator_text.hpp"
#include "base/escape.hpp"
#include "base/track_layout.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// Takes a track file from its bytes to a judged report. ReadTrackFile fetches the bytes, and
// Inspect runs the checks over them through one Checker, which writes both its findings and the
// values it reads into a TrackReport. The order of the checks matters: CheckRecord fills in the
// width in bytes and the height, Inspect derives the pixel width from them, and the position and
// stream checks rely on both. InspectTrack also decodes the picture, while CheckTrack leaves it
// out. FormatReport turns the finished report into text, and WrittenTrackSummary reads a track
// back to describe it in one line.
std::string HexBytes(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ",
                      static_cast<unsigned char>(bytes[i]));
        text += hex;
    }
    return text;
}

namespace {

// Stops at the end of the file, so a field that is cut short shows the bytes it still has; only a
// field with no byte left gives the words instead.
std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
    std::string text;
    for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ", bytes[at + i]);
        text += hex;
    }
    return text.empty() ? "nothing (the file ends before it)" : text;
}

// How a word of this width and order is written, as hex bytes.
std::string WordHex(std::uint32_t value, std::size_t width, ByteOrder order) {
    std::string text;
    for (std::size_t i = 0; i < width; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ",
                      WordByte(value, width, order, i));
        text += hex;
    }
    return text;
}

// The field's last byte must lie inside the file: 2 bytes at offset 10 need a size of at least 12.
bool Has(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
    return at + width <= bytes.size();
}

// Does no bounds check of its own, so callers ask Has first.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width,
                   ByteOrder order) {
    return WordAt(bytes.data() + at, width, order);
}

// A word the file ends before, even by one byte, reads as 0, so CheckRecord can fill the whole
// report from a short file. Callers with signed fields cast the result to 16 bits signed, which
// turns FFFF into -1.
std::uint16_t BigWord(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return Has(bytes, at, 2) ? static_cast<std::uint16_t>(Word(bytes, at, 2, ByteOrder::BigEndian))
                             : 0;
}

// Built with a length of 1 so that a zero byte is kept; a plain C string would end at it and leave
// Bytes nothing to compare.
std::string OneByte(std::uint8_t byte) {
    return std::string(1, static_cast<char>(byte));
}

// A preset slot as the record holds it: the value, the name and its end.
std::string PresetSlot(std::uint32_t value) {
    // The value's bytes go in one by one, most significant first, so zero bytes among them stay
    // part of the slot.
    std::string slot;
    for (std::size_t i = 0; i < kRecordWordWidth; ++i) {
        slot += static_cast<char>(WordByte(value, kRecordWordWidth, ByteOrder::BigEndian, i));
    }
    return slot + std::string(kPresetName) + static_cast<char>(kPresetNameEnd);
}

// Collects the outcome in two lists: checks gets one entry for each Begin, failures one for each
// Fail, so a single check can leave several failures. It holds only references, so the bytes and
// the report must outlive it.
struct Checker {
    const std::vector<std::uint8_t>& bytes;
    TrackReport& report;

    // A new check, with what it finds when it holds.
    void Begin(std::size_t offset, std::string field, std::string expected, std::string found) {
        report.checks.push_back(
            {offset, std::move(field), std::move(expected), std::move(found), true});
    }

    // What the check under way found instead; its first failure stands for it among the checks.
    void Fail(std::size_t offset, std::string field, std::string expected, std::string found) {
        // Needs a Begin before it, since the last entry of checks is taken as the check under way.
        CheckResult failure{offset, std::move(field), std::move(expected), std::move(found), false};
        CheckResult& current = report.checks.back();
        if (current.holds) {
            // Copied, not moved, because the same failure still goes into the list of failures
            // below.
            current = failure;
        }
        report.failures.push_back(std::move(failure));
    }

    // The name or comment stored at this offset, judged as the programs that
    // make tracks judge the texts they keep: its own check when it is the
    // comment, a failure of the check under way when it is the name.
    void StoredText(std::size_t at, TrackText kind, const std::string& codes, const char* field) {
        // The name gets no Begin here: CheckContainer has already begun its check and later goes
        // on to the padding under the same one.
        if (kind == TrackText::Comment) {
            Begin(at, field,
                  "at most " + std::to_string(kLongestComment) +
                      " of the calculator's characters (" + kStoredTextCodes + ")",
                  std::to_string(codes.size()) + " characters");
        }
        const StoredTextFault fault = StoredTextFaultOf(kind, codes);
        if (fault.flaw == StoredTextFlaw::None) {
            return;
        }
        // The fault's position counts from the first character of the text; adding the text's
        // offset gives the place in the file.
        const std::size_t faultAt = at + fault.at;
        std::string expected =
            std::string("the calculator's characters (") + kStoredTextCodes + ")";
        // The wording for a control code is the default, shown as hex because such a code may have
        // no readable form. The branches below replace it for the other flaws.
        std::string found = "the control code " + Hex(bytes, faultAt, 1);
        if (fault.flaw == StoredTextFlaw::FolderSign || fault.flaw == StoredTextFlaw::Blank) {
            expected = kStoredNameForm;
            found = Quoted(codes.substr(fault.at, 1));
        } else if (fault.flaw == StoredTextFlaw::FolderName ||
                   fault.flaw == StoredTextFlaw::OptionSign) {
            // Here the name as a whole is at fault, so the whole name is quoted and not the one
            // character at the fault's position.
            expected = kStoredNameForm;
            found = Quoted(codes);
        } else if (fault.flaw == StoredTextFlaw::TooLong) {
            expected = "at most " + std::to_string(kLongestComment) + " characters";
            found = std::to_string(codes.size()) + " characters";
        }
        Fail(faultAt, field, expected, found);
        // Marks the check and the failure just added, so that FirstFailureBesideTexts can pass
        // over it. A padding failure that follows for the same name is added unmarked and still
        // counts there.
        report.checks.back().ofStoredText = true;
        report.failures.back().ofStoredText = true;
    }

    // The check under way fails with the values it began with.
    void FailAsBegun() {
        // For checks whose Begin already named what was really found, so that the same values need
        // not be put together twice.
        const CheckResult begun = report.checks.back();
        Fail(begun.offset, begun.field, begun.expected, begun.found);
    }

    void Bytes(std::size_t at, std::string_view expected, const char* field) {
        Begin(at, field, HexBytes(expected), Hex(bytes, at, expected.size()));
        // A field that runs past the end of the file fails here, and the loop then reads nothing.
        bool same = Has(bytes, at, expected.size());
        for (std::size_t i = 0; same && i < expected.size(); ++i) {
            // The cast matters where char is signed: an expected FF would otherwise compare as -1
            // and not match the byte 255.
            same = bytes[at + i] == static_cast<std::uint8_t>(expected[i]);
        }
        if (!same) {
            Fail(at, field, HexBytes(expected), Hex(bytes, at, expected.size()));
        }
    }

    void Number(std::size_t at, std::size_t width, ByteOrder order, std::uint32_t expected,
                const char* field) {
        // Shows the number and its bytes in file order, so it can be found in a hex dump: 300 in
        // four little-endian bytes gives "300 (2C 01 00 00)".
        const std::string shown =
            std::to_string(expected) + " (" + WordHex(expected, width, order) + ")";
        // Begins with the expected value as the found one, which is right if the check holds; a
        // failure below puts the real value in its place.
        Begin(at, field, shown, shown);
        // A number cut short has no value to show, so only its remaining bytes are given.
        if (!Has(bytes, at, width)) {
            Fail(at, field, std::to_string(expected), Hex(bytes, at, width));
            return;
        }
        const std::uint32_t found = Word(bytes, at, width, order);
        if (found != expected) {
            Fail(at, field, shown, std::to_string(found) + " (" + Hex(bytes, at, width) + ")");
        }
    }
};

// A failed field does not stop the ones behind it: each sits at a fixed offset or is counted from
// the file's end, so one pass lists the faults together. The name and both checksums are left in
// the report as well.
void CheckContainer(Checker& check) {
    const auto& bytes = check.bytes;
    TrackReport& report = check.report;
    check.Bytes(kSignatureAt, kSignature, "signature");
    check.Bytes(kFixedPairAt, kFixedPair, "fixed bytes");
    check.Bytes(kFolderAt, kFolder, "folder");
    check.Bytes(kFileCommentAt, kFileComment, "file comment");
    check.Number(kEntryCountAt, kEntryCountWidth, ByteOrder::LittleEndian, kEntryCount,
                 "number of variables");
    check.Number(kDataOffsetAt, kDataOffsetWidth, ByteOrder::LittleEndian, kDataOffset,
                 "data offset");

    // The name's characters, then zero bytes only.
    check.Begin(kVariableNameAt, "variable name", "its characters, then 00 bytes",
                Hex(bytes, kVariableNameAt, kVariableNameWidth));
    if (Has(bytes, kVariableNameAt, kVariableNameWidth)) {
        std::size_t end = 0;
        // A name that fills the field has no zero byte; the loop then stops at the field's width
        // and no padding is left to check.
        while (end < kVariableNameWidth && bytes[kVariableNameAt + end] != 0) {
            ++end;
        }
        report.name.assign(bytes.begin() + kVariableNameAt, bytes.begin() + kVariableNameAt + end);
        check.StoredText(kVariableNameAt, TrackText::Name, report.name, "variable name");
        // Reports only the first stray byte. With 61 62 00 63 the name ends at 2, the byte at 2 is
        // zero, and the 63 at 3 is the failure.
        for (std::size_t i = end; i < kVariableNameWidth; ++i) {
            if (bytes[kVariableNameAt + i] != 0) {
                check.Fail(kVariableNameAt + i, "variable name padding", "00",
                           Hex(bytes, kVariableNameAt + i, 1));
                break;
            }
        }
    } else {
        check.Fail(kVariableNameAt, "variable name", std::to_string(kVariableNameWidth) + " bytes",
                   Hex(bytes, kVariableNameAt, kVariableNameWidth));
    }

    check.Bytes(kVariableTypeAt, OneByte(kStringType), "variable type (string)");
    check.Bytes(kAttributeAt, OneByte(kNoAttribute), "attribute");
    check.Bytes(kReservedAt, std::string(kReservedWidth, '\0'), "reserved bytes");
    // Compared with the number of bytes actually read, so a file that was cut short or had bytes
    // added fails here.
    check.Number(kFileLengthAt, kFileLengthWidth, ByteOrder::LittleEndian,
                 static_cast<std::uint32_t>(bytes.size()), "file length");
    check.Bytes(kDataMarkerAt, kDataMarker, "data marker");
    check.Bytes(kDataStartAt, std::string(kDataStartWidth, '\0'), "start of the data block");

    // The size covers the record up to the string tag: everything but the 88
    // bytes in front of the record and the 2 of the checksum behind the tag.
    const std::size_t expectedSize =
        bytes.size() >= kRecordAt + kChecksumWidth ? bytes.size() - kRecordAt - kChecksumWidth : 0;
    // A file of 200 bytes should give 200 - 88 - 2 = 110. A file too short to hold the record's
    // front and the checksum is expected to give 0, which keeps the subtraction from wrapping
    // around.
    check.Number(kVariableSizeAt, kVariableSizeWidth, ByteOrder::BigEndian,
                 static_cast<std::uint32_t>(expectedSize), "variable size");

    // Keeps the checksum at or behind the variable size, where the sum starts, so the range summed
    // below cannot run backwards.
    if (bytes.size() >= kVariableSizeAt + kChecksumWidth) {
        const std::size_t checksumAt = bytes.size() - kChecksumWidth;
        std::uint16_t sum = 0;
        for (std::size_t i = kVariableSizeAt; i < checksumAt; ++i) {
            // The sum covers the size field through the last byte in front of the checksum and is
            // kept to 16 bits: FFF0 plus 20 gives 0010.
            sum = static_cast<std::uint16_t>(sum + bytes[i]);
        }
        report.computedChecksum = sum;
        report.storedChecksum =
            static_cast<std::uint16_t>(Word(bytes, checksumAt, 2, ByteOrder::LittleEndian));
        char expected[32];
        // The bytes in brackets stand low byte first, as the file stores them: 1234 is shown as
        // "1234 (34 12)".
        std::snprintf(expected, sizeof expected, "%04X (%02X %02X)", sum, sum & 0xFF, sum >> 8);
        check.Begin(checksumAt, "checksum", expected, Hex(bytes, checksumAt, 2));
        if (sum != report.storedChecksum) {
            check.FailAsBegun();
        }
    } else {
        check.Begin(kVariableSizeAt, "checksum", "a checksum behind the data",
                    "the file ends before it");
        check.FailAsBegun();
    }
}

// Judges only the magic and the two preset slots. The other values are just copied into the
// report, with 0 for what the file lacks; CheckPictureSize and CheckPositions judge the size and
// the positions later.
void CheckRecord(Checker& check) {
    const auto& bytes = check.bytes;
    TrackReport& report = check.report;
    check.Bytes(kRecordMagicAt, kRecordMagic, "record magic");
    report.widthBytes = BigWord(bytes, kWidthBytesAt);
    report.height = BigWord(bytes, kHeightPixelsAt);
    check.Bytes(kFirstPresetValueAt, PresetSlot(kFirstPresetValue), "first preset slot");
    check.Bytes(kSecondPresetValueAt, PresetSlot(kSecondPresetValue), "second preset slot");
    // Laps, start angle and segment ends are read as signed, so a stored FFFF becomes -1; for a
    // segment end CheckPositions then reports it as off the picture.
    report.laps = static_cast<std::int16_t>(BigWord(bytes, kLapsAt));
    report.startX = BigWord(bytes, kStartXAt);
    report.startY = BigWord(bytes, kStartYAt);
    report.startAngle = static_cast<std::int16_t>(BigWord(bytes, kStartAngleAt));
    for (std::size_t i = 0; i < kSegmentCount; ++i) {
        // A segment is four words in a row: x and y of the first end, then x and y of the second.
        const std::size_t at = kSegmentsAt + i * kSegmentWidth;
        Segment& segment = report.segments[i];
        segment.x1 = static_cast<std::int16_t>(BigWord(bytes, at));
        segment.y1 = static_cast<std::int16_t>(BigWord(bytes, at + 2));
        segment.x2 = static_cast<std::int16_t>(BigWord(bytes, at + 4));
        segment.y2 = static_cast<std::int16_t>(BigWord(bytes, at + 6));
    }
}

// The picture's size as the programs that make tracks take pictures: one
// they could not make is no track of theirs, whatever the rest holds.
void CheckPictureSize(Checker& check) {
    const TrackReport& report = check.report;
    // Uses the width stored in the file, not report.width, so a width given by the caller does not
    // change this verdict.
    const std::int32_t width = report.widthBytes * kPixelsPerWidthByte;
    const std::string expected =
        std::to_string(kLeastPictureSide) + " to " + std::to_string(kMostPictureWidth) +
        " pixels wide (" + std::to_string(kLeastPictureSide / kPixelsPerWidthByte) + " to " +
        std::to_string(kMostPictureWidth / kPixelsPerWidthByte) + " bytes) and " +
        std::to_string(kLeastPictureSide) + " to " + std::to_string(kMostPictureSide) + " high";
    const std::string found =
        std::to_string(width) + " x " + std::to_string(report.height) + " pixels";
    check.Begin(kWidthBytesAt, "picture size", expected, found);
    if (width < kLeastPictureSide || width > kMostPictureWidth ||
        report.height < kLeastPictureSide || report.height > kMostPictureSide) {
        check.FailAsBegun();
    }
}

// Every segment end and the start on the picture the stream is read as, as
// the placement keeps them: the top-left corner of the pointer's square,
// from 0 to the width - 8 and the height - 8.
void CheckPositions(Checker& check) {
    // Works with report.width, so a width given by the caller moves the right-hand limit. A
    // picture 240 pixels wide allows x up to 232.
    const TrackReport& report = check.report;
    const std::int32_t right = report.width - kPointerSquareSize;
    const std::int32_t bottom = report.height - kPointerSquareSize;
    const std::string expected = "every segment end and the start on the picture: x 0 to " +
                                 std::to_string(right) + ", y 0 to " + std::to_string(bottom);
    check.Begin(kStartXAt, "positions", expected, "all on it");
    // A side of exactly 8 pixels leaves 0 as the one allowed position; a shorter side leaves none,
    // and testing each position would say nothing useful.
    if (right < 0 || bottom < 0) {
        check.Fail(kStartXAt, "positions", "a picture that holds the pointer's 8 x 8 square",
                   std::to_string(report.width) + " x " + std::to_string(report.height) +
                       " pixels");
        return;
    }
    struct Placed {
        std::size_t at;
        std::string name;
        std::int32_t x;
        std::int32_t y;
    };
    std::vector<Placed> positions;
    for (std::size_t i = 0; i < kSegmentCount; ++i) {
        const Segment& s = report.segments[i];
        const std::size_t at = kSegmentsAt + i * kSegmentWidth;
        const std::string segment = "segment " + std::to_string(i + 1);
        positions.push_back({at, segment + "'s first end", s.x1, s.y1});
        // The second end lies two words behind the first, so its failure names the offset of its
        // own x.
        positions.push_back({at + 2 * kRecordWordWidth, segment + "'s second end", s.x2, s.y2});
    }
    // The start is stored as a fixed-point number; StartPixels brings it to pixels so that it can
    // be held against the same limits as the segments.
    positions.push_back(
        {kStartXAt, "the start", StartPixels(report.startX), StartPixels(report.startY)});
    // Goes on after a failure, so each misplaced position is listed with its own offset, while the
    // first one stands for the check.
    for (const Placed& p : positions) {
        if (p.x < 0 || p.y < 0 || p.x > right || p.y > bottom) {
            check.Fail(p.at, "positions", expected,
                       p.name + " at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
        }
    }
}

// The string's end: closing zero and tag in front of the checksum; its
// opening zero is the last zero before them, since a comment holds none.
void CheckStringAndStream(Checker& check, bool decodePixels) {
    const auto& bytes = check.bytes;
    TrackReport& report = check.report;
    // Behind the stream come the opening zero (1 byte), the closing zero and the tag (2 bytes) and
    // the checksum.
    const std::size_t smallest = kRunStreamAt + 1 + 2 + kChecksumWidth; // no stream, no comment
    check.Begin(bytes.size(), "file length", "at least " + std::to_string(smallest + 1) + " bytes",
                std::to_string(bytes.size()) + " bytes");
    // Must come before the offsets below, which are counted back from the file's end and could
    // otherwise wrap around or fall in front of the stream.
    if (bytes.size() < smallest) {
        check.FailAsBegun();
        return;
    }
    const std::size_t tagAt = bytes.size() - kChecksumWidth - 1;
    const std::size_t closingAt = tagAt - 1;
    check.Bytes(tagAt, OneByte(kStringTag), "string tag");
    check.Bytes(closingAt, OneByte(kStringClosingZero), "string's closing zero");

    check.Begin(kRunStreamAt, "string's opening zero", "a zero byte behind the stream", "");
    // Searches backwards because the stream may hold zero bytes of its own, such as a first run of
    // 0. The loop stops one byte behind the zero: for 05 03 00 41 42 00 it goes from the closing
    // zero at 5 down to 3. The step back after it gives 2, so the comment is "AB" and the stream
    // is 2 bytes long.
    std::size_t openingAt = closingAt;
    while (openingAt > kRunStreamAt && bytes[openingAt - 1] != 0) {
        --openingAt;
    }
    // Reaching the start of the stream means no zero was seen; a zero on the stream's very first
    // byte stops the loop one later and is accepted as an empty stream.
    if (openingAt <= kRunStreamAt) {
        check.Fail(kRunStreamAt, "string's opening zero", "a zero byte behind the stream",
                   "none between offset " + std::to_string(kRunStreamAt) + " and the closing zero");
        return;
    }
    --openingAt;
    // Has to happen before StoredText, which begins the comment's check and so changes which check
    // is the last.
    report.checks.back().found = "00 at offset " + std::to_string(openingAt);
    report.comment.assign(bytes.begin() + static_cast<std::ptrdiff_t>(openingAt) + 1,
                          bytes.begin() + static_cast<std::ptrdiff_t>(closingAt));
    report.streamLength = openingAt - kRunStreamAt;
    check.StoredText(openingAt + 1, TrackText::Comment, report.comment, "comment");

    // Decode every code up to the opening zero; then the pixel total tells
    // whether the picture's size fits the stream.
    const std::uint64_t total =
        static_cast<std::uint64_t>(report.width) * static_cast<std::uint64_t>(report.height);
    // Counted in 64 bits, like the total, since the runs of a damaged file may add up to far more
    // than its picture.
    std::uint64_t covered = 0;
    std::size_t endOfPicture = 0; // where the runs first covered exactly the picture
    std::size_t at = kRunStreamAt;
    const std::string picturePixels = std::to_string(total) + " pixels (" +
                                      std::to_string(report.width) + " x " +
                                      std::to_string(report.height) + ")";
    check.Begin(kRunStreamAt, "run-length stream", picturePixels, "");
    while (at < openingAt) {
        // Reading is bounded by the opening zero, and a width of 0 means the code does not fit in
        // front of it. Going on would leave the position where it is and loop without end.
        const RunCode code = ReadRunCode(bytes.data(), at, openingAt);
        if (code.width == 0) {
            check.Fail(at, "run-length stream", "a three-byte code FF hi lo",
                       "a code cut short by the string's opening zero");
            return;
        }
        const std::uint32_t run = code.length;
        const std::size_t codeAt = at;
        at += code.width;
        ++report.runCount;
        // The first run is marked, so it has length 0 when the top-left pixel is clear. A later
        // run of 0 is a failure, but counting goes on so that the total can still be judged.
        if (run == 0 && report.runCount > 1) {
            check.Fail(codeAt, "run-length stream", "a run of at least 1 pixel", "a run of 0");
        }
        covered += run;
        // Keeps the first place where the total is met. 0 can stand for "not met", as the position
        // here lies behind a code that was read.
        if (covered == total && endOfPicture == 0) {
            endOfPicture = at;
        }
    }
    if (covered != total) {
        const std::uint64_t rows = static_cast<std::uint64_t>(report.height);
        const std::uint64_t columns = static_cast<std::uint64_t>(report.width);
        // A track of an older converter stores a width that is not a multiple
        // of 8 as whole bytes: the width its runs fit exactly is the one to try.
        const bool fitsOtherWidth =
            rows > 0 && covered % rows == 0 && covered / rows > 0 && covered / rows != columns;
        const std::string otherWidth = std::to_string(fitsOtherWidth ? covered / rows : 0);
        // Some run ended exactly on the last pixel and more codes follow, so the bytes behind that
        // point are reported and not a wrong total.
        if (endOfPicture != 0) {
            std::string found = std::to_string(openingAt - endOfPicture) + " bytes left over";
            if (fitsOtherWidth) {
                found += ", and all the runs make rows of " + otherWidth + " pixels" +
                         kOtherWidthHint + otherWidth;
            }
            check.Fail(endOfPicture, "run-length stream",
                       "the string's opening zero behind the run that ends the picture", found);
            return;
        }
        // From here on the runs either fall short of the total or one run stepped across it
        // without ending there.
        std::string found = "runs covering " + std::to_string(covered) + " pixels";
        if (report.widthGiven && columns > 0 && covered % columns != 0) {
            found += ", which do not divide into rows of the width given (" +
                     std::to_string(columns) + ")";
            if (fitsOtherWidth) {
                found +=
                    "; they make rows of " + otherWidth + " pixels" + kOtherWidthHint + otherWidth;
            }
        } else if (report.widthGiven && columns > 0) {
            // The width given divides the runs, so the height is what disagrees: 21600 pixels at a
            // width of 240 make 90 rows.
            found += ", " + std::to_string(covered / columns) + " rows of the width given";
        } else if (rows > 0 && covered % rows == 0) {
            found += ", rows of " + std::to_string(covered / rows) + " pixels" + kOtherWidthHint +
                     std::to_string(covered / rows);
        } else if (rows > 0) {
            found += ", which do not divide into rows of the picture's height";
        }
        check.Fail(kRunStreamAt, "run-length stream", picturePixels, found);
        return;
    }
    // A run of 0 may have failed this check although the total is right; its finding must not be
    // overwritten.
    if (report.checks.back().holds) {
        report.checks.back().found = "runs covering " + std::to_string(covered) + " pixels";
    }

    // Sound: the picture itself, when it is asked for and of a size worth holding.
    if (!decodePixels || total > kMostDecodedPixels) {
        return;
    }
    // The total equals the sum of the runs here, so the room reserved is exactly what the loop
    // fills.
    report.pixels.reserve(static_cast<std::size_t>(total));
    std::uint8_t colour = 1;
    for (at = kRunStreamAt; at < openingAt;) {
        // No code can have width 0 this time, since the first walk returns on one; that is what
        // lets this loop end.
        const RunCode code = ReadRunCode(bytes.data(), at, openingAt);
        at += code.width;
        report.pixels.insert(report.pixels.end(), code.length, colour);
        // The colour flips after each code, a run of 0 included: runs of 3 and 2 give 1 1 1 0 0,
        // and runs of 0 and 5 give five clear pixels.
        colour ^= 1;
    }
}

} // namespace

// Returns false with the reason in problem, and bytes are then not to be used. sysError comes from
// the operation that failed and stays 0 when the input is merely too long. A file that was opened
// is closed on each way out.
bool ReadTrackFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& problem,
                   int& sysError) {
    sysError = 0;
    ByteFile file;
    Outcome outcome = OpenForReading(file, path);
    std::int64_t length = 0;
    if (outcome.code == 0 && file.kind == FileKind::Pipe) {
        PipeReading reading;
        // A pipe is read until it ends or passes the limit before its length is asked for below,
        // so an endless one is given up too.
        while (outcome.code == 0 && !reading.ended && !reading.tooLong) {
            outcome = ReadFromPipe(file, kLargestInspectedFile, kNoHandle, reading);
        }
        if (reading.tooLong) {
            problem = Quoted(path) + " gives more than " + std::to_string(kLargestInspectedFile) +
                      " bytes, far more than any track file: it is not a track";
            CloseFile(file);
            return false;
        }
    }
    if (outcome.code == 0) {
        outcome = FileLength(file, length);
    }
    // Tested before any byte is stored, so an oversized file is refused without being loaded.
    if (outcome.code == 0 && length > static_cast<std::int64_t>(kLargestInspectedFile)) {
        problem = Quoted(path) + " is " + std::to_string(length) +
                  " bytes long, far larger than any track file: it is not a track";
        CloseFile(file);
        return false;
    }
    bytes.clear();
    for (std::int64_t at = 0; outcome.code == 0 && at < length; ++at) {
        std::uint8_t byte = 0;
        outcome = ReadByte(file, byte);
        // Stored before the outcome is looked at, so a read that failed leaves one extra byte at
        // the end.
        bytes.push_back(byte);
    }
    if (outcome.code == kStatusReadPastEnd) {
        // Removes that extra byte; clearing the outcome then lets the shorter file count as read.
        bytes.pop_back(); // a file that shrank is checked as it is now
        outcome = Outcome{};
    }
    if (outcome.code != 0) {
        sysError = outcome.sysError;
        problem =
            std::string("cannot ") + outcome.action + " " + Quoted(path) + ": " + ReasonOf(outcome);
        // When opening failed there may be no handle to close.
        if (file.handle != kNoHandle) {
            CloseFile(file);
        }
        return false;
    }
    CloseFile(file);
    return true;
}

namespace {

// The one path behind InspectTrack and CheckTrack; they differ only in whether the pixels are
// decoded.
TrackReport Inspect(const std::vector<std::uint8_t>& bytes, std::int32_t widthOverride,
                    bool decodePixels) {
    TrackReport report;
    report.fileLength = bytes.size();
    Checker check{bytes, report};
    CheckContainer(check);
    CheckRecord(check);
    report.widthGiven = widthOverride > 0;
    // Set after CheckRecord, which reads the width bytes, and before the checks that use the
    // width. An override of 0 or less means that none was given: 30 width bytes then make 240
    // pixels.
    report.width = report.widthGiven ? widthOverride : report.widthBytes * kPixelsPerWidthByte;
    CheckPictureSize(check);
    CheckPositions(check);
    CheckStringAndStream(check, decodePixels);
    return report;
}

} // namespace

// Gives the first failure in the order the checks ran, or null when there is none or only stored
// texts failed. The pointer leads into the report, so it holds only while the report lives and its
// failures are unchanged.
const CheckResult* FirstFailureBesideTexts(const TrackReport& report) {
    for (const CheckResult& failure : report.failures) {
        if (!failure.ofStoredText) {
            return &failure;
        }
    }
    return nullptr;
}

TrackReport InspectTrack(const std::vector<std::uint8_t>& bytes, std::int32_t widthOverride) {
    return Inspect(bytes, widthOverride, true);
}

// Makes the same checks with the same verdicts but leaves the pixels empty, which spares the
// memory when only the findings count.
TrackReport CheckTrack(const std::vector<std::uint8_t>& bytes, std::int32_t widthOverride) {
    return Inspect(bytes, widthOverride, false);
}

std::string FormatReport(const TrackReport& report, std::string_view fileName) {
    std::string text;
    char line[256];
    // The value is appended whole: a comment may be longer than the line buffer.
    auto add = [&](const char* label, const std::string& value) {
        // Only the label goes through the fixed buffer, padded to 10 characters so that the values
        // line up.
        std::snprintf(line, sizeof line, "  %-10s ", label);
        text += line;
        text += value;
        text += "\n";
    };
    text += EscapedText(fileName) + "\n";
    add("name", Quoted(CalculatorCodesAsUtf8(report.name)));
    add("picture",
        std::to_string(report.width) + " x " + std::to_string(report.height) + " pixels" +
            (report.widthGiven ? " (width from --width)"
                               : " (width taken as " + std::to_string(report.widthBytes) +
                                     (report.widthBytes == 1 ? " byte" : " bytes") +
                                     " x 8; --width N gives another)"));
    add("laps", std::to_string(report.laps));
    // Dividing as a double keeps the part of a pixel that the whole-number positions in
    // CheckPositions drop.
    constexpr double kFixedPointOne = 1 << kStartPointShift;
    std::snprintf(line, sizeof line, "(%g, %g) pixels, angle %d degrees",
                  report.startX / kFixedPointOne, report.startY / kFixedPointOne,
                  report.startAngle);
    // The text in line becomes a string of its own for the call, before add reuses the same buffer
    // for the label.
    add("start", line);
    for (std::size_t i = 0; i < report.segments.size(); ++i) {
        const Segment& s = report.segments[i];
        // Wide enough for four 16-bit values, each at most 6 characters with its sign.
        char value[96];
        std::snprintf(value, sizeof value, "(%d, %d) - (%d, %d)", s.x1, s.y1, s.x2, s.y2);
        add(("segment " + std::to_string(i + 1)).c_str(), value);
    }
    add("comment", Quoted(CalculatorCodesAsUtf8(report.comment)));
    add("stream", std::to_string(report.streamLength) + " bytes, " +
                      std::to_string(report.runCount) + " runs");
    std::snprintf(line, sizeof line, "%04X stored, %04X computed", report.storedChecksum,
                  report.computedChecksum);
    add("checksum", line);
    if (report.failures.empty()) {
        text += "  all " + std::to_string(report.checks.size()) + " checks hold\n";
    } else {
        text += "  " + std::to_string(report.failures.size()) + " of " +
                std::to_string(report.checks.size()) + " checks fail:\n";
        for (const CheckResult& failure : report.failures) {
            text += "  offset " + std::to_string(failure.offset) + ", " + failure.field +
                    ": expected " + failure.expected + ", found " + failure.found + "\n";
        }
    }
    return text;
}

// Describes the track as it now stands on disk, so the run and byte counts come from the file and
// not from the caller. If it cannot be read back, the line simply ends after the size and the
// reason is dropped.
std::string WrittenTrackSummary(const std::string& trackPath, std::int32_t width,
                                std::int32_t height) {
    std::vector<std::uint8_t> bytes;
    std::string problem;
    int sysError = 0;
    std::string line = "wrote " + Quoted(trackPath) + ": " + std::to_string(width) + " x " +
                       std::to_string(height);
    if (ReadTrackFile(trackPath, bytes, problem, sysError)) {
        const TrackReport written = CheckTrack(bytes, width);
        line += ", " + std::to_string(written.runCount) + " runs, " + std::to_string(bytes.size()) +
                " bytes";
    }
    return line;
}
