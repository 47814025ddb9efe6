// SPDX-License-Identifier: GPL-2.0-or-later
// The picture: a Windows bitmap, checked as soon as it is opened, then drawn
// onto the surface in two colours.
//
// The parts of a BMP file that are read (offsets from the start of the file,
// numbers little-endian):
//
//   0   2  signature "BM"
//   2   4  file size                       (not read)
//   6   4  two reserved words              (not read)
//  10   4  offset of the pixel data
//  14   4  size of the information header: 12 (OS/2 core), 40, 52, 56, 108, 124
//  core header (12):                       other headers (40 and more):
//  18   2  width, unsigned                 18   4  width, signed
//  20   2  height, unsigned                22   4  height, signed; negative: top row first
//  22   2  planes (not read)               26   2  planes (not read)
//  24   2  bits per pixel                  28   2  bits per pixel
//                                          30   4  compression: 0 none, 3 bit fields,
//                                                  6 bit fields with alpha
//                                          46   4  colours used: palette entries, 0 = 2^bits
//                                          54  12  red, green, blue masks of bit fields;
//                                                  behind a 40-byte header, inside longer ones
//  then the palette (3-byte entries behind a core header, else 4-byte entries), and at
//  the pixel data offset the rows, each padded to a multiple of 4 bytes.

#include "picture/picture.hpp"

#include "base/track_geometry.hpp"
#include "base/words.hpp"
#include "surface/surface.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace {

// File header.
constexpr std::int64_t kSignatureAt = 0;
constexpr std::int64_t kPixelOffsetAt = 10;
constexpr std::int64_t kFileHeaderLength = 14;
// Information header, as file offsets.
constexpr std::int64_t kInfoSizeAt = 14;
constexpr std::int64_t kCoreWidthAt = 18;
constexpr std::int64_t kCoreHeightAt = 20;
constexpr std::int64_t kCoreBitsAt = 24;
constexpr std::int64_t kWidthAt = 18;
constexpr std::int64_t kHeightAt = 22;
constexpr std::int64_t kBitsAt = 28;
constexpr std::int64_t kCompressionAt = 30;
constexpr std::int64_t kColoursUsedAt = 46;
constexpr std::int64_t kRedMaskAt = 54;
constexpr std::int64_t kGreenMaskAt = 58;
constexpr std::int64_t kBlueMaskAt = 62;

constexpr std::uint32_t kCoreInfoSize = 12;
constexpr std::uint32_t kPlainInfoSize = 40;
// The longest information header; the masks behind a 40-byte header lie within it too.
constexpr std::size_t kHeaderReadLength = 14 + 124;
// The smallest part of the header that tells which kind of header follows.
constexpr std::int64_t kLeastHeaderLength = kInfoSizeAt + 4;

constexpr std::uint32_t kNoCompression = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;
constexpr std::int64_t kBitFieldsLength = 12;      // red, green, blue masks
constexpr std::int64_t kAlphaBitFieldsLength = 16; // and the alpha mask

constexpr std::int64_t kCorePaletteEntry = 3; // blue, green, red
constexpr std::int64_t kPaletteEntry = 4;     // blue, green, red, unused

// The colour bits of a 24-bit pixel, and of a 32-bit one without bit fields
// (whose high byte is unused or alpha).
constexpr std::uint32_t kRgbMask = 0x00FFFFFF;

// The bytes of the header that the file holds, up to kHeaderReadLength.
struct HeaderBytes {
    std::array<std::uint8_t, kHeaderReadLength> bytes{};
    std::int64_t count = 0;
};

// What the header says, before it is judged.
struct HeaderFields {
    std::uint32_t pixelOffset = 0;
    std::uint32_t infoSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows stored top row first
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = kNoCompression;
    std::uint32_t coloursUsed = 0;
    std::uint32_t colourMask = 0; // red, green and blue masks of bit fields together
};

std::uint32_t HeaderNumber(const HeaderBytes& header, std::int64_t offset, std::size_t length) {
    return WordAt(header.bytes.data() + offset, length, ByteOrder::LittleEndian);
}

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Reads as much of the header as the file holds.
void ReadHeaderBytes(ByteFile& picture, std::int64_t fileLength, HeaderBytes& header) {
    header.count = std::min<std::int64_t>(fileLength, kHeaderReadLength);
    CheckOperation(SeekTo(picture, 0), At(kPictureSites, 0x0002));
    for (std::int64_t i = 0; i < header.count; ++i) {
        CheckOperation(ReadByte(picture, header.bytes[static_cast<std::size_t>(i)]),
                       At(kPictureSites, 0x0003));
    }
}

bool IsKnownInfoSize(std::uint32_t size) {
    // OS/2 core, plain, with RGB masks, with RGBA masks, version 4, version 5.
    return size == kCoreInfoSize || size == kPlainInfoSize || size == 52 || size == 56 ||
           size == 108 || size == 124;
}

bool UsesBitFields(std::uint32_t compression) {
    return compression == kBitFields || compression == kAlphaBitFields;
}

std::string CompressionName(std::uint32_t compression) {
    switch (compression) {
    case 1:
        return "RLE8";
    case 2:
        return "RLE4";
    case 4:
        return "JPEG";
    case 5:
        return "PNG";
    default:
        return "compression type " + std::to_string(compression);
    }
}

// End of the information header and of the bit-field masks behind it.
std::int64_t HeaderEnd(const HeaderFields& fields) {
    std::int64_t end = kFileHeaderLength + fields.infoSize;
    if (UsesBitFields(fields.compression)) {
        const std::int64_t masks =
            fields.compression == kBitFields ? kBitFieldsLength : kAlphaBitFieldsLength;
        end = std::max(end, kRedMaskAt + masks);
    }
    return end;
}

// End of the colour palette, which follows the header.
std::int64_t PaletteEnd(const HeaderFields& fields) {
    const bool indexed = fields.bitsPerPixel <= 8;
    std::int64_t entries = fields.coloursUsed;
    if (fields.infoSize == kCoreInfoSize || entries == 0) {
        entries = indexed ? (std::int64_t{1} << fields.bitsPerPixel) : 0;
    }
    const std::int64_t entryLength =
        fields.infoSize == kCoreInfoSize ? kCorePaletteEntry : kPaletteEntry;
    return HeaderEnd(fields) + entries * entryLength;
}

std::int64_t RowStride(std::int64_t width, std::int64_t bitsPerPixel) {
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// Bytes of a stored row that hold pixels, padding left out.
std::int64_t UsedRowBytes(std::int64_t width, std::int64_t bitsPerPixel) {
    return (width * bitsPerPixel + 7) / 8;
}

// The signature and the size of the information header; a reason when the
// file is no BMP this program reads.
std::string JudgeHeaderKind(const HeaderBytes& header, HeaderFields& fields) {
    if (header.count < 2 || header.bytes[kSignatureAt] != 'B' ||
        header.bytes[kSignatureAt + 1] != 'M') {
        return "is not a BMP picture (it does not begin with \"BM\"): save the drawing as a "
               "BMP, with 16 colours for instance";
    }
    if (header.count < kLeastHeaderLength) {
        return "ends inside its BMP header, after " + std::to_string(header.count) +
               " bytes: save the picture again";
    }
    fields.pixelOffset = HeaderNumber(header, kPixelOffsetAt, 4);
    fields.infoSize = HeaderNumber(header, kInfoSizeAt, 4);
    if (!IsKnownInfoSize(fields.infoSize)) {
        return "has a BMP information header of " + std::to_string(fields.infoSize) +
               " bytes, a kind this program does not read: save it as a Windows BMP";
    }
    if (header.count < kFileHeaderLength + fields.infoSize) {
        return "ends inside its BMP header, after " + std::to_string(header.count) +
               " bytes: save the picture again";
    }
    return "";
}

// Size, depth and compression, as the header of its kind holds them.
void ReadHeaderFields(const HeaderBytes& header, HeaderFields& fields) {
    if (fields.infoSize == kCoreInfoSize) {
        fields.width = HeaderNumber(header, kCoreWidthAt, 2);
        fields.height = HeaderNumber(header, kCoreHeightAt, 2);
        fields.bitsPerPixel = static_cast<std::uint16_t>(HeaderNumber(header, kCoreBitsAt, 2));
        return;
    }
    fields.width = static_cast<std::int32_t>(HeaderNumber(header, kWidthAt, 4));
    fields.height = static_cast<std::int32_t>(HeaderNumber(header, kHeightAt, 4));
    fields.bitsPerPixel = static_cast<std::uint16_t>(HeaderNumber(header, kBitsAt, 2));
    fields.compression = HeaderNumber(header, kCompressionAt, 4);
    fields.coloursUsed = HeaderNumber(header, kColoursUsedAt, 4);
}

// Compression and bits per pixel; the bit-field masks when they are used.
std::string JudgeEncoding(const HeaderBytes& header, HeaderFields& fields) {
    if (fields.compression != kNoCompression && !UsesBitFields(fields.compression)) {
        return "is compressed (" + CompressionName(fields.compression) +
               "): save it as an uncompressed BMP";
    }
    const std::uint16_t bits = fields.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return "has " + std::to_string(bits) +
               " bits per pixel: save it with 1, 4, 8, 24 or 32 bits per pixel (16 colours "
               "suit a track)";
    }
    if (!UsesBitFields(fields.compression)) {
        return "";
    }
    if (bits != 32) {
        return "stores its " + std::to_string(bits) +
               "-bit pixels with colour bit masks, which BMP allows only for 16 and 32 bits: save "
               "it as an uncompressed BMP";
    }
    if (header.count < HeaderEnd(fields)) {
        return "ends inside its colour bit masks, after " + std::to_string(header.count) +
               " bytes: save the picture again";
    }
    fields.colourMask = HeaderNumber(header, kRedMaskAt, 4) |
                        HeaderNumber(header, kGreenMaskAt, 4) |
                        HeaderNumber(header, kBlueMaskAt, 4);
    if (fields.colourMask == 0) {
        return "has colour bit masks that select no colour bits: save it as an uncompressed BMP";
    }
    return "";
}

std::string JudgeSize(const HeaderFields& fields) {
    const std::int64_t rows = fields.height < 0 ? -fields.height : fields.height;
    if (fields.width < kLeastPictureSide || fields.width > kMostPictureSide ||
        rows < kLeastPictureSide || rows > kMostPictureSide) {
        return "is " + std::to_string(fields.width) + " x " + std::to_string(rows) +
               " pixels: a track picture must be 8 to 32767 pixels wide and high, resize it";
    }
    return "";
}

// The pixel offset, the palette and the pixel data against the file's length:
// nothing is read outside the file later on.
std::string JudgeLayout(const HeaderFields& fields, std::int64_t fileLength) {
    if (fields.pixelOffset < HeaderEnd(fields)) {
        return "gives its pixel data an offset of " + std::to_string(fields.pixelOffset) +
               ", inside its own header: save the picture again";
    }
    if (PaletteEnd(fields) > fileLength) {
        return "ends inside its colour palette, after " + std::to_string(fileLength) +
               " bytes: save the picture again";
    }
    const std::int64_t rows = fields.height < 0 ? -fields.height : fields.height;
    // The last row's padding may be missing; its pixels may not.
    const std::int64_t needed = RowStride(fields.width, fields.bitsPerPixel) * (rows - 1) +
                                UsedRowBytes(fields.width, fields.bitsPerPixel);
    const std::int64_t held = std::max<std::int64_t>(fileLength - fields.pixelOffset, 0);
    if (held < needed) {
        return "holds " + std::to_string(held) + " bytes of pixel data where its " +
               std::to_string(fields.width) + " x " + std::to_string(rows) + " pixels need " +
               std::to_string(needed) + ": the file is cut short, save the picture again";
    }
    return "";
}

void DescribeFormat(const HeaderFields& fields, PictureFormat& format) {
    format.width = static_cast<std::int32_t>(fields.width);
    format.topDown = fields.height < 0;
    format.height = static_cast<std::int32_t>(format.topDown ? -fields.height : fields.height);
    format.bitsPerPixel = fields.bitsPerPixel;
    format.pixelOffset = fields.pixelOffset;
    format.rowStride = static_cast<std::uint32_t>(RowStride(fields.width, fields.bitsPerPixel));
    format.colourMask = UsesBitFields(fields.compression) ? fields.colourMask : kRgbMask;
}

std::int64_t StoredRowOffset(const PictureFormat& format, std::int64_t storedRow) {
    return std::int64_t{format.pixelOffset} + storedRow * format.rowStride;
}

// The value compared for pixel x of a stored row: the palette index, or the
// colour bits of a 24- or 32-bit pixel.
std::uint32_t PixelValue(const std::vector<std::uint8_t>& row, const PictureFormat& format,
                         std::int32_t x) {
    const std::size_t at = static_cast<std::size_t>(x);
    switch (format.bitsPerPixel) {
    case 1:
        return (row[at / 8] >> (7 - at % 8)) & 0x01;
    case 4:
        return at % 2 == 0 ? row[at / 2] >> 4 : row[at / 2] & 0x0F;
    case 8:
        return row[at];
    case 24:
        return WordAt(row.data() + 3 * at, 3, ByteOrder::LittleEndian) & format.colourMask;
    default:
        return WordAt(row.data() + 4 * at, 4, ByteOrder::LittleEndian) & format.colourMask;
    }
}

// Counts the distinct pixel values, stopping at three: more than two already
// means a colour is lost.
int CountColours(ByteFile& picture, const PictureFormat& format) {
    std::array<std::uint32_t, 3> seen{};
    int count = 0;
    std::vector<std::uint8_t> row(
        static_cast<std::size_t>(UsedRowBytes(format.width, format.bitsPerPixel)));
    for (std::int32_t storedRow = 0; storedRow < format.height; ++storedRow) {
        CheckOperation(SeekTo(picture, StoredRowOffset(format, storedRow)),
                       At(kPictureSites, 0x0010));
        for (std::uint8_t& byte : row) {
            CheckOperation(ReadByte(picture, byte), At(kPictureSites, 0x0011));
        }
        for (std::int32_t x = 0; x < format.width; ++x) {
            const std::uint32_t value = PixelValue(row, format, x);
            if (std::find(seen.begin(), seen.begin() + count, value) == seen.begin() + count) {
                seen[static_cast<std::size_t>(count)] = value;
                ++count;
                if (count == 3) {
                    return count;
                }
            }
        }
    }
    return count;
}

} // namespace

bool ReadPictureFormat(ByteFile& picture, PictureFormat& format, std::string& problem) {
    std::int64_t fileLength = 0;
    CheckOperation(FileLength(picture, fileLength), At(kPictureSites, 0x0001));
    HeaderBytes header;
    ReadHeaderBytes(picture, fileLength, header);

    HeaderFields fields;
    std::string reason = JudgeHeaderKind(header, fields);
    if (reason.empty()) {
        ReadHeaderFields(header, fields);
        reason = JudgeEncoding(header, fields);
    }
    if (reason.empty()) {
        reason = JudgeSize(fields);
    }
    if (reason.empty()) {
        reason = JudgeLayout(fields, fileLength);
    }
    if (!reason.empty()) {
        problem = Quoted(picture.shownName) + " " + reason;
        return false;
    }
    DescribeFormat(fields, format);
    format.coloursInUse = CountColours(picture, format);
    return true;
}

// Reads the stored rows in file order, one at a time, and draws each where it
// shows: the picture's top-left pixel at (0, 0).
void LoadPicture(ByteFile& picture, const PictureFormat& format, std::int32_t& width,
                 std::int32_t& height) {
    std::vector<std::uint8_t> row(
        static_cast<std::size_t>(UsedRowBytes(format.width, format.bitsPerPixel)));

    // The reference colour is the bottom-left pixel as the picture shows.
    const std::int32_t bottomRow = format.topDown ? format.height - 1 : 0;
    CheckOperation(SeekTo(picture, StoredRowOffset(format, bottomRow)), At(kPictureSites, 0x0020));
    for (std::uint8_t& byte : row) {
        CheckOperation(ReadByte(picture, byte), At(kPictureSites, 0x0021));
    }
    const std::uint32_t reference = PixelValue(row, format, 0);

    for (std::int32_t storedRow = 0; storedRow < format.height; ++storedRow) {
        CheckOperation(SeekTo(picture, StoredRowOffset(format, storedRow)),
                       At(kPictureSites, 0x0022));
        for (std::uint8_t& byte : row) {
            CheckOperation(ReadByte(picture, byte), At(kPictureSites, 0x0023));
        }
        const std::int32_t y = format.topDown ? storedRow : format.height - 1 - storedRow;
        for (std::int32_t x = 0; x < format.width; ++x) {
            PutPixel(x, y, PixelValue(row, format, x) == reference ? MarkColour : ClearColour);
        }
    }

    CheckOperation(CloseFile(picture), At(kPictureSites, 0x0024));
    width = format.width;
    height = format.height;
}
