// SPDX-License-Identifier: GPL-2.0-or-later
// The BMP reader.
//
// The reader takes the fields of the header that base/bmp_layout.hpp lays
// out, the palette and the rows.
//
// Run-length encoded data (RLE8 at 8 bits per pixel, RLE4 at 4) is a sequence
// of two-byte codes:
//
//   n c          n > 0: n pixels of index c; RLE4: c's high and low halves in turn
//   00 00        end of line: the rest of the row is index 0, the next row begins
//   00 01        end of bitmap: every pixel not yet given is index 0
//   00 02 dx dy  delta: the next pixel is dx to the right and dy rows on; the
//                pixels passed over are index 0
//   00 n ...     n >= 3: absolute run of n pixels, one byte each (RLE8) or two to a
//                byte, high half first (RLE4), padded to an even number of bytes
//
// One judgement for every code: a run (encoded or absolute) or a delta may
// reach into the padding of its row as an uncompressed row would be stored
// (ImageMagick's runs fill it), whose pixels are dropped; one that leads past
// it, or a delta past the last row, is damage.

#include "picture/bmp_reader.hpp"

#include "base/bmp_layout.hpp"
#include "base/failure_sites.hpp"
#include "base/words.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace {

// The smallest part of the header that tells which kind of header follows.
constexpr std::int64_t kLeastHeaderLength = kBmpInfoSizeAt + kBmpWordWidth;

// The colour bits of pixels without bit fields: 5-5-5 at 16 bits, and 8-8-8
// at 24 and 32 (whose high byte is unused or alpha).
constexpr std::uint32_t kRgb555Mask = 0x7FFF;
constexpr std::uint32_t kRgbMask = 0x00FFFFFF;
constexpr std::array<std::uint32_t, 3> kRgb555Channels = {0x7C00, 0x03E0, 0x001F};
constexpr std::array<std::uint32_t, 3> kRgbChannels = {0xFF0000, 0x00FF00, 0x0000FF};

// Codes of run-length encoded data, behind a zero byte.
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;

// What the header says, before it is judged.
struct HeaderFields {
    std::uint32_t pixelOffset = 0;
    std::uint32_t infoSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows stored top row first
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = kBmpNoCompression;
    bool os2Codes = false; // compression as an OS/2 2.x header numbers it
    std::uint32_t imageSize = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t colourMask = 0;                // red, green and blue masks of bit fields together
    std::array<std::uint32_t, 3> channelMasks{}; // red, green, blue of bit fields
};

std::uint32_t HeaderNumber(const HeaderBytes& header, std::size_t offset, std::size_t length) {
    return WordAt(header.bytes.data() + offset, length, ByteOrder::LittleEndian);
}

bool IsKnownInfoSize(std::uint32_t size) {
    // OS/2 1.x, OS/2 2.x short and whole, plain, with RGB masks, with RGBA masks,
    // version 4, version 5.
    return size == kBmpCoreInfoSize || size == kBmpShortOs2InfoSize || size == kBmpOs2InfoSize ||
           size == kBmpPlainInfoSize || size == kBmpRgbMasksInfoSize ||
           size == kBmpRgbaMasksInfoSize || size == kBmpV4InfoSize || size == kBmpV5InfoSize;
}

bool UsesBitFields(std::uint32_t compression) {
    return compression == kBmpBitFields || compression == kBmpAlphaBitFields;
}

bool IsRunLength(std::uint32_t compression) {
    return compression == kBmpRle8 || compression == kBmpRle4;
}

// End of the information header and of the bit-field masks behind it.
std::int64_t HeaderEnd(std::uint32_t infoSize, std::uint32_t compression) {
    std::int64_t end = std::int64_t{kBmpFileHeaderLength} + infoSize;
    if (UsesBitFields(compression)) {
        const std::size_t masks =
            compression == kBmpBitFields ? kBmpBitFieldsLength : kBmpAlphaBitFieldsLength;
        end = std::max(end, static_cast<std::int64_t>(kBmpRedMaskAt + masks));
    }
    return end;
}

// Bytes of a stored row that hold pixels, padding left out.
std::int64_t UsedRowBytes(std::int64_t width, std::int64_t bitsPerPixel) {
    return (width * bitsPerPixel + 7) / 8;
}

std::string CutInHeader(std::int64_t count) {
    return "ends inside its BMP header, after " + std::to_string(count) +
           " bytes: save the picture again";
}

// The size of the information header; a reason when this program does not read its kind.
std::string JudgeHeaderKind(const HeaderBytes& header, HeaderFields& fields) {
    if (header.count < kLeastHeaderLength) {
        return CutInHeader(header.count);
    }
    fields.pixelOffset = HeaderNumber(header, kBmpPixelOffsetAt, kBmpWordWidth);
    fields.infoSize = HeaderNumber(header, kBmpInfoSizeAt, kBmpWordWidth);
    if (!IsKnownInfoSize(fields.infoSize)) {
        return "has a BMP information header of " + std::to_string(fields.infoSize) +
               " bytes, a kind this program does not read: save it as a Windows BMP or a PNG";
    }
    if (header.count < std::int64_t{kBmpFileHeaderLength} + fields.infoSize) {
        return CutInHeader(header.count);
    }
    return "";
}

// Size, depth and compression, as the header of its kind holds them.
void ReadHeaderFields(const HeaderBytes& header, HeaderFields& fields) {
    if (fields.infoSize == kBmpCoreInfoSize) {
        fields.width = HeaderNumber(header, kBmpCoreWidthAt, kBmpShortWidth);
        fields.height = HeaderNumber(header, kBmpCoreHeightAt, kBmpShortWidth);
        fields.bitsPerPixel =
            static_cast<std::uint16_t>(HeaderNumber(header, kBmpCoreBitsAt, kBmpShortWidth));
        return;
    }
    fields.width = static_cast<std::int32_t>(HeaderNumber(header, kBmpWidthAt, kBmpWordWidth));
    fields.height = static_cast<std::int32_t>(HeaderNumber(header, kBmpHeightAt, kBmpWordWidth));
    fields.bitsPerPixel =
        static_cast<std::uint16_t>(HeaderNumber(header, kBmpBitsAt, kBmpShortWidth));
    if (fields.infoSize == kBmpShortOs2InfoSize) {
        return; // the rest is zero: uncompressed, a full palette
    }
    fields.os2Codes = fields.infoSize == kBmpOs2InfoSize;
    fields.compression = HeaderNumber(header, kBmpCompressionAt, kBmpWordWidth);
    fields.imageSize = HeaderNumber(header, kBmpImageSizeAt, kBmpWordWidth);
    fields.coloursUsed = HeaderNumber(header, kBmpColoursUsedAt, kBmpWordWidth);
}

std::string CompressionName(std::uint32_t compression) {
    switch (compression) {
    case kBmpRle8:
        return "RLE8";
    case kBmpRle4:
        return "RLE4";
    case kBmpJpeg:
        return "JPEG";
    case kBmpPng:
        return "PNG";
    default:
        return "compression type " + std::to_string(compression);
    }
}

// Compression and bits per pixel; the bit-field masks when they are used.
std::string JudgeEncoding(const HeaderBytes& header, HeaderFields& fields) {
    const std::uint32_t compression = fields.compression;
    // OS/2 2.x has no bit fields: past RLE4 its codes are its own compressions.
    if (fields.os2Codes && compression > kBmpRle4) {
        const std::string name = compression == kBmpOs2Huffman1D ? "OS/2 Huffman 1D"
                                 : compression == kBmpOs2Rle24   ? "OS/2 RLE24"
                                                                 : CompressionName(compression);
        return "is compressed (" + name +
               "): save it as an uncompressed or run-length encoded BMP, or as a PNG";
    }
    if (compression != kBmpNoCompression && !IsRunLength(compression) &&
        !UsesBitFields(compression)) {
        return "is compressed (" + CompressionName(compression) +
               "): save it as an uncompressed or run-length encoded BMP, or as a PNG";
    }
    const std::uint16_t bits = fields.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return "has " + std::to_string(bits) +
               " bits per pixel: save it with 1, 4, 8, 16, 24 or 32 bits per pixel (16 colours "
               "suit a track)";
    }
    const std::uint16_t rleBits = compression == kBmpRle8 ? 8 : 4;
    if (IsRunLength(compression) && bits != rleBits) {
        return "is compressed with " + CompressionName(compression) + ", which stores " +
               std::to_string(rleBits) + "-bit pixels, but says it has " + std::to_string(bits) +
               " bits per pixel: the file is damaged, save the picture again";
    }
    if (!UsesBitFields(compression)) {
        return "";
    }
    if (bits != 16 && bits != 32) {
        return "stores its " + std::to_string(bits) +
               "-bit pixels with colour bit masks, which BMP allows only for 16 and 32 bits: save "
               "it as an uncompressed BMP";
    }
    if (header.count < HeaderEnd(fields.infoSize, compression)) {
        return "ends inside its colour bit masks, after " + std::to_string(header.count) +
               " bytes: save the picture again";
    }
    fields.channelMasks = {HeaderNumber(header, kBmpRedMaskAt, kBmpWordWidth),
                           HeaderNumber(header, kBmpGreenMaskAt, kBmpWordWidth),
                           HeaderNumber(header, kBmpBlueMaskAt, kBmpWordWidth)};
    fields.colourMask = fields.channelMasks[0] | fields.channelMasks[1] | fields.channelMasks[2];
    if (fields.colourMask == 0) {
        return "has colour bit masks that select no colour bits: save it as an uncompressed BMP";
    }
    return "";
}

std::uint32_t ColourMask(const HeaderFields& fields) {
    if (UsesBitFields(fields.compression)) {
        return fields.colourMask;
    }
    return fields.bitsPerPixel == 16 ? kRgb555Mask : kRgbMask;
}

std::array<std::uint32_t, 3> ChannelMasks(const HeaderFields& fields) {
    if (UsesBitFields(fields.compression)) {
        return fields.channelMasks;
    }
    return fields.bitsPerPixel == 16 ? kRgb555Channels : kRgbChannels;
}

std::int64_t PaletteEntries(const HeaderFields& fields) {
    const bool indexed = fields.bitsPerPixel <= 8;
    std::int64_t entries = fields.coloursUsed;
    if (fields.infoSize == kBmpCoreInfoSize || entries == 0) {
        entries = indexed ? (std::int64_t{1} << fields.bitsPerPixel) : 0;
    }
    return entries;
}

std::int64_t PaletteEntryLength(const HeaderFields& fields) {
    return fields.infoSize == kBmpCoreInfoSize ? kBmpCorePaletteEntry : kBmpPaletteEntry;
}

// End of the colour palette, which follows the header.
std::int64_t PaletteEnd(const HeaderFields& fields) {
    return HeaderEnd(fields.infoSize, fields.compression) +
           PaletteEntries(fields) * PaletteEntryLength(fields);
}

// The pixel offset, the palette and the pixel data against the file's length:
// nothing is read outside the file later on.
std::string JudgeLayout(const HeaderFields& fields, std::int64_t fileLength) {
    if (fields.pixelOffset < HeaderEnd(fields.infoSize, fields.compression)) {
        return "gives its pixel data an offset of " + std::to_string(fields.pixelOffset) +
               ", inside its own header: save the picture again";
    }
    if (PaletteEnd(fields) > fileLength) {
        const std::int64_t most = std::int64_t{1} << std::min<int>(fields.bitsPerPixel, 24);
        if (fields.bitsPerPixel <= 8 && fields.infoSize != kBmpCoreInfoSize &&
            fields.coloursUsed > most) {
            return "says its colour palette holds " + std::to_string(fields.coloursUsed) +
                   " colours, where " + std::to_string(fields.bitsPerPixel) +
                   " bits per pixel use at most " + std::to_string(most) +
                   ": the file is damaged, save the picture again";
        }
        return "ends inside its colour palette, after " + std::to_string(fileLength) +
               " bytes: save the picture again";
    }
    const std::int64_t held = std::max<std::int64_t>(fileLength - fields.pixelOffset, 0);
    if (IsRunLength(fields.compression)) {
        return held > 0 ? "" : "holds no pixel data: the file is cut short, save the picture again";
    }
    const std::int64_t rows = fields.height < 0 ? -fields.height : fields.height;
    // The last row's padding may be missing; its pixels may not.
    const std::int64_t needed = BmpRowStride(fields.width, fields.bitsPerPixel) * (rows - 1) +
                                UsedRowBytes(fields.width, fields.bitsPerPixel);
    if (held < needed) {
        return "holds " + std::to_string(held) + " bytes of pixel data where its " +
               std::to_string(fields.width) + " x " + std::to_string(rows) + " pixels need " +
               std::to_string(needed) + ": the file is cut short, save the picture again";
    }
    return "";
}

// Run-length data ends where the header says it does, when it says so within
// the file, else at the file's end.
std::int64_t DataEnd(const HeaderFields& fields, std::int64_t fileLength) {
    const std::int64_t given = std::int64_t{fields.pixelOffset} + fields.imageSize;
    return fields.imageSize > 0 && given <= fileLength ? given : fileLength;
}

void DescribeFormat(const HeaderFields& fields, std::int64_t fileLength, PictureFormat& format) {
    format.kind = PictureKind::Bmp;
    format.width = static_cast<std::int32_t>(fields.width);
    const bool topDown = fields.height < 0;
    format.height = static_cast<std::int32_t>(topDown ? -fields.height : fields.height);
    BmpLayout& bmp = format.bmp;
    bmp.bitsPerPixel = fields.bitsPerPixel;
    bmp.compression = fields.compression;
    bmp.topDown = topDown;
    bmp.pixelOffset = fields.pixelOffset;
    bmp.dataEnd = DataEnd(fields, fileLength);
    bmp.rowStride = static_cast<std::uint32_t>(BmpRowStride(fields.width, fields.bitsPerPixel));
    bmp.colourMask = ColourMask(fields);
    bmp.channelMasks = ChannelMasks(fields);
    bmp.paletteOffset = HeaderEnd(fields.infoSize, fields.compression);
    bmp.paletteEntries = PaletteEntries(fields);
    bmp.paletteEntryLength = PaletteEntryLength(fields);
}

std::int64_t StoredRowOffset(const BmpLayout& bmp, std::int64_t storedRow) {
    return std::int64_t{bmp.pixelOffset} + storedRow * bmp.rowStride;
}

// The row as shown for a stored row.
std::int32_t ShownRow(const PictureFormat& format, std::int32_t storedRow) {
    return format.bmp.topDown ? storedRow : format.height - 1 - storedRow;
}

// A row is read whole from the file's buffer and given as stored: palette
// indices, or colours with the bits that make them.
bool NextUncompressedRow(BmpRows& rows, PixelRow& row) {
    const PictureFormat& format = *rows.format;
    CheckOperation(SeekTo(*rows.file, StoredRowOffset(format.bmp, rows.storedRow)),
                   kMoveToBmpRowSite);
    CheckOperation(ReadBytes(*rows.file, rows.stored.data(), rows.stored.size()), kReadBmpRowSite);
    row.packed = rows.stored.data();
    row.packedBits = format.bmp.bitsPerPixel;
    row.colourMask = format.bmp.bitsPerPixel > 8 ? format.bmp.colourMask : 0;
    row.y = ShownRow(format, rows.storedRow);
    ++rows.storedRow;
    return true;
}

// The next byte of run-length data; false at the data's end.
bool ReadRunLengthByte(BmpRows& rows, std::uint8_t& byte) {
    if (rows.position >= rows.format->bmp.dataEnd) {
        return false;
    }
    CheckOperation(ReadByte(*rows.file, byte), kReadBmpRunLengthSite);
    ++rows.position;
    return true;
}

// A pixel of the row being decoded; one in the row's padding is dropped.
void PlaceIndex(BmpRows& rows, std::uint8_t index) {
    if (rows.x < rows.format->width) {
        rows.indices[static_cast<std::size_t>(rows.x)] = index;
        ++rows.x;
    }
}

// The pixels a stored row has room for, its padding included: run-length
// data may place pixels up to there (ImageMagick's runs fill the padding),
// and those past the picture's width are dropped.
std::int32_t RowRoom(const PictureFormat& format) {
    return static_cast<std::int32_t>(BmpRowStride(format.width, format.bmp.bitsPerPixel) * 8 /
                                     format.bmp.bitsPerPixel);
}

// Whether a code that places or passes over count pixels from the next one
// stays inside its row's room.
bool CodeStaysInRow(const BmpRows& rows, int count) {
    return rows.x + count <= RowRoom(*rows.format);
}

std::string LeadsOutside(const PictureFormat& format, const char* code) {
    return "has a run-length " + std::string(code) + " that leads outside its " +
           std::to_string(format.width) + " x " + std::to_string(format.height) +
           " pixels: the file is damaged, save the picture again";
}

// Gives the decoded row, every pixel not placed being index 0.
bool GiveDecodedRow(BmpRows& rows, PixelRow& row) {
    const PictureFormat& format = *rows.format;
    for (std::int32_t x = 0; x < format.width; ++x) {
        const std::size_t at = static_cast<std::size_t>(x);
        row.values[at] = rows.indices[at];
        rows.indices[at] = 0;
    }
    row.y = ShownRow(format, rows.storedRow);
    ++rows.storedRow;
    rows.x = 0;
    return true;
}

// The data ended without its end-of-bitmap mark: taken when every row is
// there, refused as cut short when rows are missing.
bool EndWithoutMark(BmpRows& rows, PixelRow& row, std::string& problem) {
    const PictureFormat& format = *rows.format;
    if (rows.storedRow == format.height - 1 && rows.x == format.width) {
        rows.bitmapEnded = true;
        return GiveDecodedRow(rows, row);
    }
    problem = "ends inside its run-length encoded pixel data, with " +
              std::to_string(format.height - rows.storedRow) + " of its " +
              std::to_string(format.height) + " rows missing: the file is cut short, save the " +
              "picture again";
    return false;
}

// An absolute run of count pixels, padded to an even number of bytes.
bool ReadAbsoluteRun(BmpRows& rows, std::uint8_t count) {
    const bool fourBits = rows.format->bmp.compression == kBmpRle4;
    const int bytes = fourBits ? (count + 1) / 2 : count;
    int placed = 0;
    for (int i = 0; i < bytes; ++i) {
        std::uint8_t byte = 0;
        if (!ReadRunLengthByte(rows, byte)) {
            return false;
        }
        if (!fourBits) {
            PlaceIndex(rows, byte);
            continue;
        }
        PlaceIndex(rows, static_cast<std::uint8_t>(byte >> 4));
        if (++placed < count) {
            PlaceIndex(rows, static_cast<std::uint8_t>(byte & 0x0F));
        }
        ++placed;
    }
    std::uint8_t padding = 0;
    return bytes % 2 == 0 || ReadRunLengthByte(rows, padding);
}

void PlaceEncodedRun(BmpRows& rows, std::uint8_t count, std::uint8_t colour) {
    const bool fourBits = rows.format->bmp.compression == kBmpRle4;
    for (int i = 0; i < count && rows.x < rows.format->width; ++i) {
        if (!fourBits) {
            PlaceIndex(rows, colour);
        } else {
            PlaceIndex(rows, static_cast<std::uint8_t>(i % 2 == 0 ? colour >> 4 : colour & 0x0F));
        }
    }
}

// Decodes up to the end of the next stored row. A delta ends the row when it
// moves on by rows; the rows it passes over whole come next, blank.
bool NextRunLengthRow(BmpRows& rows, PixelRow& row, std::string& problem) {
    const PictureFormat& format = *rows.format;
    if (rows.blankRows > 0) {
        --rows.blankRows;
        return GiveDecodedRow(rows, row);
    }
    if (rows.bitmapEnded) {
        return GiveDecodedRow(rows, row);
    }
    rows.x = rows.resumeX;
    rows.resumeX = 0;
    for (;;) {
        std::uint8_t count = 0;
        std::uint8_t code = 0;
        if (!ReadRunLengthByte(rows, count) || !ReadRunLengthByte(rows, code)) {
            return EndWithoutMark(rows, row, problem);
        }
        if (count > 0 && !CodeStaysInRow(rows, count)) {
            problem = LeadsOutside(format, "run");
            return false;
        }
        if (count > 0) {
            PlaceEncodedRun(rows, count, code);
            continue;
        }
        if (code == kEndOfLine) {
            return GiveDecodedRow(rows, row);
        }
        if (code == kEndOfBitmap) {
            rows.bitmapEnded = true;
            return GiveDecodedRow(rows, row);
        }
        if (code != kDelta && !CodeStaysInRow(rows, code)) {
            problem = LeadsOutside(format, "run");
            return false;
        }
        if (code != kDelta) {
            if (!ReadAbsoluteRun(rows, code)) {
                return EndWithoutMark(rows, row, problem);
            }
            continue;
        }
        std::uint8_t right = 0;
        std::uint8_t on = 0;
        if (!ReadRunLengthByte(rows, right) || !ReadRunLengthByte(rows, on)) {
            return EndWithoutMark(rows, row, problem);
        }
        if (!CodeStaysInRow(rows, right) || rows.storedRow + on >= format.height) {
            problem = LeadsOutside(format, "delta");
            return false;
        }
        if (on == 0) {
            rows.x += right;
            continue;
        }
        rows.resumeX = rows.x + right;
        rows.blankRows = on - 1;
        return GiveDecodedRow(rows, row);
    }
}

} // namespace

bool HasBmpSignature(const HeaderBytes& header) {
    return header.count >= static_cast<std::int64_t>(kBmpSignatureAt + kBmpSignature.size()) &&
           std::equal(kBmpSignature.begin(), kBmpSignature.end(),
                      header.bytes.begin() + kBmpSignatureAt);
}

std::string JudgeBmpHeader(const HeaderBytes& header, std::int64_t fileLength,
                           PictureFormat& format) {
    HeaderFields fields;
    std::string reason = JudgeHeaderKind(header, fields);
    if (reason.empty()) {
        ReadHeaderFields(header, fields);
        reason = JudgeEncoding(header, fields);
    }
    if (reason.empty()) {
        reason = JudgePictureSize(fields.width, fields.height < 0 ? -fields.height : fields.height);
    }
    if (reason.empty()) {
        reason = JudgeLayout(fields, fileLength);
    }
    if (reason.empty()) {
        DescribeFormat(fields, fileLength, format);
    }
    return reason;
}

std::int64_t BmpBytesRead(const PictureFormat& format) {
    const BmpLayout& bmp = format.bmp;
    if (IsRunLength(bmp.compression)) {
        return bmp.dataEnd;
    }
    return std::int64_t{bmp.pixelOffset} + std::int64_t{bmp.rowStride} * format.height;
}

void ReadBmpColours(ByteFile& file, const PictureFormat& format, ValueColours& colours) {
    const BmpLayout& bmp = format.bmp;
    colours = ValueColours{};
    if (bmp.bitsPerPixel > 8) {
        colours.form = ValueForm::Masks;
        colours.masks = bmp.channelMasks;
        return;
    }
    colours.form = ValueForm::Palette;
    // Entries past the pixels' reach are never looked up.
    const std::int64_t entries = std::min(bmp.paletteEntries, std::int64_t{1} << bmp.bitsPerPixel);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries * bmp.paletteEntryLength));
    CheckOperation(SeekTo(file, bmp.paletteOffset), kMoveToBmpPaletteSite);
    CheckOperation(ReadBytes(file, bytes.data(), bytes.size()), kReadBmpPaletteSite);
    for (std::int64_t i = 0; i < entries; ++i) {
        const std::uint8_t* entry = bytes.data() + i * bmp.paletteEntryLength;
        // Stored blue, green, red; each 8 bits, made 16.
        colours.palette.push_back(
            PixelColour{entry[2] * 257u, entry[1] * 257u, entry[0] * 257u, 0xFFFF});
    }
}

void StartBmpRows(ByteFile& file, const PictureFormat& format, BmpRows& rows) {
    rows.file = &file;
    rows.format = &format;
    rows.storedRow = 0;
    const std::size_t width = static_cast<std::size_t>(format.width);
    if (!IsRunLength(format.bmp.compression)) {
        rows.stored.assign(
            static_cast<std::size_t>(UsedRowBytes(format.width, format.bmp.bitsPerPixel)), 0);
        return;
    }
    rows.indices.assign(width, 0);
    rows.position = format.bmp.pixelOffset;
    rows.x = 0;
    rows.resumeX = 0;
    rows.blankRows = 0;
    rows.bitmapEnded = false;
    CheckOperation(SeekTo(file, rows.position), kMoveToBmpRunLengthSite);
}

bool NextBmpRow(BmpRows& rows, PixelRow& row, std::string& problem) {
    const PictureFormat& format = *rows.format;
    if (rows.storedRow >= format.height) {
        return false;
    }
    row.firstX = 0;
    row.stepX = 1;
    row.count = format.width;
    row.packed = nullptr;
    row.packedBits = 0;
    row.colourMask = 0;
    if (IsRunLength(format.bmp.compression)) {
        row.values.resize(static_cast<std::size_t>(format.width));
        return NextRunLengthRow(rows, row, problem);
    }
    return NextUncompressedRow(rows, row);
}
