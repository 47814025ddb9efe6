// SPDX-License-Identifier: GPL-2.0-or-later
// The picture: a BMP or a PNG, told apart by its first bytes, checked as soon
// as it is opened, then drawn onto the surface in two colours.
//
// The two-colour rule, the same for both kinds: a pixel is MarkColour when its
// value equals the bottom-left pixel's, and ClearColour otherwise. A pixel's
// value is its palette index in a picture with a palette; else, in a BMP, the
// colour bits of the pixel, and in a PNG, all its samples as stored (alpha
// included, at their full depth). The palette's colours play no part.
//
// With a threshold given, the values are first made sides of it, each pixel
// by its colour's luminance (threshold.hpp), and the rule compares sides.
// Inverted, the rule's two colours swap: the bottom-left pixel's becomes
// ClearColour, every other MarkColour.
//
// The track is a whole number of bytes of 8 pixels wide. A picture of another
// width is widened on the right with MarkColour columns, the colour of the
// drawing's outside: they add no opening to the track.

#include "picture/picture.hpp"

#include "base/escape.hpp"
#include "base/failure_sites.hpp"
#include "base/track_geometry.hpp"
#include "console/questions.hpp"
#include "picture/bmp_reader.hpp"
#include "picture/colour_count.hpp"
#include "picture/pixel_rows.hpp"
#include "picture/png_reader.hpp"
#include "picture/row_packer.hpp"
#include "picture/run_watch.hpp"
#include "picture/threshold.hpp"
#include "surface/surface.hpp"

#include <algorithm>
#include <string>

namespace {

// Reads as much of the header as the file holds.
void ReadHeaderBytes(ByteFile& picture, std::int64_t fileLength, HeaderBytes& header) {
    header.count = std::min<std::int64_t>(fileLength, kHeaderReadLength);
    CheckOperation(SeekTo(picture, 0), kMoveToPictureHeaderSite);
    for (std::int64_t i = 0; i < header.count; ++i) {
        CheckOperation(ReadByte(picture, header.bytes[static_cast<std::size_t>(i)]),
                       kReadPictureHeaderSite);
    }
}

// The rows of either kind of picture, read in the order the file holds them.
struct PictureRows {
    PictureKind kind = PictureKind::Bmp;
    BmpRows bmp;
    PngRows png;
    bool thresholded = false;
    Thresholding thresholding;
};

bool StartRows(ByteFile& picture, const PictureFormat& format, PictureRows& rows,
               std::string& problem) {
    rows.kind = format.kind;
    rows.thresholded = format.threshold.has_value();
    ValueColours colours;
    int valueBits = 0;
    if (format.kind == PictureKind::Png) {
        if (!StartPngRows(picture, format, rows.png, problem)) {
            return false;
        }
        if (rows.thresholded) {
            ReadPngColours(rows.png, colours);
            valueBits = PngValueBits(format.png);
        }
    } else {
        if (rows.thresholded) {
            ReadBmpColours(picture, format, colours);
            valueBits = format.bmp.bitsPerPixel;
        }
        StartBmpRows(picture, format, rows.bmp);
    }
    if (rows.thresholded) {
        StartThresholding(rows.thresholding, *format.threshold, colours, valueBits, format.width);
    }
    return true;
}

bool NextRow(PictureRows& rows, PixelRow& row, std::string& problem) {
    const bool read = rows.kind == PictureKind::Png ? NextPngRow(rows.png, row, problem)
                                                    : NextBmpRow(rows.bmp, row, problem);
    if (read && rows.thresholded) {
        ThresholdRow(rows.thresholding, row);
    }
    return read;
}

// Reads what lies behind the pixels, where the kind has anything there to check.
bool FinishRows(PictureRows& rows, std::string& problem) {
    if (rows.kind == PictureKind::Png) {
        return FinishPngRows(rows.png, problem);
    }
    return true;
}

void StopRows(PictureRows& rows) {
    StopPngRows(rows.png);
}

// What libpng holds is given back however the reading ends, a break or a
// failed read that ends the run from inside a row included.
struct StopRowsAtTheEnd {
    PictureRows& rows;
    ~StopRowsAtTheEnd() { StopRows(rows); }
};

RunWatch StartRunWatch(const PictureFormat& format) {
    RunWatch watch;
    watch.width = format.width;
    watch.trackWidth = format.trackWidth;
    watch.invert = format.invert;
    return watch;
}

// What is looked at between two rows: a break request (a picture can take
// long), and the runs so far.
bool BetweenRows(Console& console, RunWatch& watch, const PixelRow& row, std::string& problem) {
    ActOnBreakWhileWorking(console);
    return WatchRow(watch, row, problem);
}

} // namespace

std::string JudgePictureHeader(const HeaderBytes& header, std::int64_t fileLength,
                               PictureFormat& format) {
    format = PictureFormat{};
    if (HasPngSignature(header)) {
        return JudgePngHeader(header, format);
    }
    if (HasBmpSignature(header)) {
        return JudgeBmpHeader(header, fileLength, format);
    }
    return "is neither a BMP nor a PNG picture (it begins with neither \"BM\" nor the PNG "
           "signature): save the drawing as a PNG or a BMP";
}

Outcome ReadPipedPicture(Console& console, ByteFile& picture) {
    PipeReading reading;
    Outcome read = ReadPipeWhole(console, picture, kHeaderReadLength - 1, reading);
    if (read.code != 0 || reading.ended) {
        return read; // all of it is in, and is judged as a file is
    }
    // Its header is in: judged as a file's of the largest length a pipe may give.
    HeaderBytes header;
    header.count = static_cast<std::int64_t>(kHeaderReadLength);
    std::copy_n(picture.buffer.get(), kHeaderReadLength, header.bytes.begin());
    PictureFormat format;
    const std::string reason = JudgePictureHeader(header, kLargestPipedPicture, format);
    if (!reason.empty()) {
        RefuseInput(Quoted(picture.shownName) + " " + reason);
    }
    const std::int64_t used = format.kind == PictureKind::Bmp ? BmpBytesRead(format) : 0;
    const bool usedKnown = used > 0 && used < kLargestPipedPicture;
    reading.tooLong = false;
    read = ReadPipeWhole(console, picture, usedKnown ? used : kLargestPipedPicture, reading);
    if (read.code == 0 && reading.tooLong && !usedKnown) {
        RefuseInput(Quoted(picture.shownName) + " is a pipe that gives more than " +
                    std::to_string(kLargestPipedPicture) +
                    " bytes, the most a picture may be through a pipe: give the picture's file");
    }
    return read;
}

bool ReadPictureHeader(ByteFile& picture, PictureFormat& format, std::string& problem) {
    std::int64_t fileLength = 0;
    CheckOperation(FileLength(picture, fileLength), kPictureLengthSite);
    HeaderBytes header;
    ReadHeaderBytes(picture, fileLength, header);

    const std::string reason = JudgePictureHeader(header, fileLength, format);
    if (!reason.empty()) {
        problem = Quoted(picture.shownName) + " " + reason;
        return false;
    }
    format.trackWidth = TrackWidthOf(format.width);
    return true;
}

bool ScanPicture(Console& console, ByteFile& picture, PictureFormat& format, std::string& problem) {
    PictureRows rows;
    PixelRow row;
    std::string reason;
    ColourCount colours;
    const StopRowsAtTheEnd stopping{rows};
    RunWatch watch = StartRunWatch(format);
    bool firstRow = true;
    bool ok = StartRows(picture, format, rows, reason);
    while (ok && NextRow(rows, row, reason)) {
        CountRowColours(row, colours);
        if (row.y == format.height - 1 && row.firstX == 0) {
            format.reference = PixelValueAt(row, 0);
            // A BMP stored bottom row first gives its colours from the first row on.
            watch.referenceKnown = firstRow;
            watch.reference = format.reference;
        }
        firstRow = false;
        ok = BetweenRows(console, watch, row, reason);
    }
    ok = ok && reason.empty() && FinishRows(rows, reason);
    StopRows(rows);
    if (!ok) {
        problem = Quoted(picture.shownName) + " " + reason;
        return false;
    }
    format.coloursInUse = ColoursInUse(colours);
    return true;
}

bool ReadPictureFormat(Console& console, ByteFile& picture, PictureFormat& format,
                       std::string& problem) {
    return ReadPictureHeader(picture, format, problem) &&
           ScanPicture(console, picture, format, problem);
}

// Reads the rows in file order and draws each pixel where it shows: the
// picture's top-left pixel at (0, 0). The file was read whole by the check,
// so a failure here means it changed since: it is refused all the same.
void LoadPicture(Surface& surface, Console& console, ByteFile& picture, const PictureFormat& format,
                 std::int32_t& width, std::int32_t& height) {
    PictureRows rows;
    PixelRow row;
    std::string reason;
    const StopRowsAtTheEnd stopping{rows};
    RowPacker packer;
    packer.reference = format.reference;
    packer.invert = format.invert;
    RunWatch watch = StartRunWatch(format);
    watch.referenceKnown = true;
    watch.reference = format.reference;
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(surface.bytesPerRow));
    bool everyRowWhole = true;
    bool ok = StartRows(picture, format, rows, reason);
    while (ok && NextRow(rows, row, reason) && BetweenRows(console, watch, row, reason)) {
        if (row.firstX == 0 && row.stepX == 1 && row.count == format.width) {
            // A whole row goes onto the surface at once, widened columns included.
            PackRow(row, format.trackWidth, packer, cells);
            PutRowCells(surface, row.y, cells.data());
            continue;
        }
        everyRowWhole = false;
        for (std::int32_t i = 0; i < row.count; ++i) {
            PutPixel(surface, row.firstX + i * row.stepX, row.y,
                     SurfaceColourOf(PixelValueAt(row, i), format.reference, format.invert));
        }
    }
    StopRows(rows);
    if (!reason.empty()) {
        RefuseInput(Quoted(picture.shownName) + " " + reason);
    }
    for (std::int32_t y = 0; y < format.height && !everyRowWhole; ++y) {
        for (std::int32_t x = format.width; x < format.trackWidth; ++x) {
            PutPixel(surface, x, y, MarkColour);
        }
    }

    CheckOperation(CloseFile(picture), kClosePictureSite);
    width = format.trackWidth;
    height = format.height;
}
