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
// The track is a whole number of bytes of 8 pixels wide. A picture of another
// width is widened on the right with MarkColour columns, the colour of the
// drawing's outside: they add no opening to the track.

#include "picture/picture.hpp"

#include "base/escape.hpp"
#include "base/track_geometry.hpp"
#include "picture/bmp_reader.hpp"
#include "picture/pixel_rows.hpp"
#include "picture/png_reader.hpp"
#include "surface/surface.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

namespace {

// Reads as much of the header as the file holds.
void ReadHeaderBytes(ByteFile& picture, std::int64_t fileLength, HeaderBytes& header) {
    header.count = std::min<std::int64_t>(fileLength, kHeaderReadLength);
    CheckOperation(SeekTo(picture, 0), At(kPictureSites, 0x0002));
    for (std::int64_t i = 0; i < header.count; ++i) {
        CheckOperation(ReadByte(picture, header.bytes[static_cast<std::size_t>(i)]),
                       At(kPictureSites, 0x0003));
    }
}

// The rows of either kind of picture, read in the order the file holds them.
struct PictureRows {
    PictureKind kind = PictureKind::Bmp;
    BmpRows bmp;
    PngRows png;
};

bool StartRows(ByteFile& picture, const PictureFormat& format, PictureRows& rows,
               std::string& problem) {
    rows.kind = format.kind;
    if (format.kind == PictureKind::Png) {
        return StartPngRows(picture, format, rows.png, problem);
    }
    StartBmpRows(picture, format, rows.bmp);
    return true;
}

bool NextRow(PictureRows& rows, PixelRow& row, std::string& problem) {
    if (rows.kind == PictureKind::Png) {
        return NextPngRow(rows.png, row, problem);
    }
    return NextBmpRow(rows.bmp, row, problem);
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

// Notes a value among the colours seen, up to three: more than two already
// means a colour is lost.
void CountColour(std::array<std::uint64_t, 3>& seen, int& count, std::uint64_t value) {
    if (count < 3 && std::find(seen.begin(), seen.begin() + count, value) == seen.begin() + count) {
        seen[static_cast<std::size_t>(count)] = value;
        ++count;
    }
}

// The two-colour rule.
std::uint8_t SurfaceColourOf(std::uint64_t value, std::uint64_t reference) {
    return value == reference ? MarkColour : ClearColour;
}

// The values packed rows use, as bits of a 256-bit set: each stored byte
// value met is noted once over the whole picture, and a stretch of 8 bytes
// equal to the one before it is passed over whole, so that a row costs little
// more than its reading; the byte values become pixel values at the end.
using ValueSet = std::array<std::uint64_t, 4>;

struct PackedValues {
    std::array<bool, 256> bytes{}; // stored byte values met in whole bytes
    int bits = 0;                  // of the packed rows
    ValueSet partial{};            // pixels of last bytes that rows fill in part
};

void NoteValue(ValueSet& set, unsigned value) {
    set[value / 64] |= std::uint64_t{1} << (value % 64);
}

void NotePackedValues(const PixelRow& row, PackedValues& values) {
    values.bits = row.packedBits;
    const auto bits = static_cast<std::size_t>(row.packedBits);
    const std::size_t whole = static_cast<std::size_t>(row.count) * bits / 8;
    std::uint64_t last = 0;
    std::size_t i = 0;
    for (; i + 8 <= whole; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, row.packed + i, sizeof word);
        if (i > 0 && word == last) {
            continue;
        }
        last = word;
        for (std::size_t k = 0; k < 8; ++k) {
            values.bytes[row.packed[i + k]] = true;
        }
    }
    for (; i < whole; ++i) {
        values.bytes[row.packed[i]] = true;
    }
    for (auto x = static_cast<std::int32_t>(whole * 8 / bits); x < row.count; ++x) {
        NoteValue(values.partial, static_cast<unsigned>(PixelValueAt(row, x)));
    }
}

// The pixel values of the stored byte values met, with the partial bytes' pixels.
ValueSet UsedValues(const PackedValues& values) {
    ValueSet used = values.partial;
    if (values.bits == 0) {
        return used;
    }
    const auto bits = static_cast<unsigned>(values.bits);
    const unsigned perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (!values.bytes[byte]) {
            continue;
        }
        for (unsigned k = 0; k < perByte; ++k) {
            NoteValue(used, (byte >> (k * bits)) & mask);
        }
    }
    return used;
}

int CountOfSet(const ValueSet& used) {
    int count = 0;
    for (const std::uint64_t bits : used) {
        count += std::popcount(bits);
    }
    return count;
}

// Rows of stored colours (8 to 32 bits a pixel, as a BMP stores them) are
// read from one change of colour to the next. A span of 192 bytes, a whole
// number of pixels at 1, 2, 3 and 4 bytes a pixel, is compared at once with
// the bytes one pixel before it in the bits that make a colour: where none
// differs, every pixel of the span has its left neighbour's colour. Only a
// span that differs, and the row's end, are looked into a word at a time.
constexpr std::size_t kSpanBytes = 192;
constexpr std::size_t kSpanWords = kSpanBytes / 8;

// A row of stored colours, and how it is compared: the masks are made anew
// only for a picture of another pixel size or other colour bits.
struct StoredColours {
    const std::uint8_t* pixels = nullptr;
    std::size_t count = 0;  // pixels
    int bits = 0;           // a pixel's
    std::uint32_t mask = 0; // the bits of a pixel's value that make its colour
    // The colour bits of each word of a span, byte for byte as stored.
    std::array<std::uint64_t, kSpanWords> wordMasks{};
};

void TakeStoredColours(const PixelRow& row, StoredColours& colours) {
    colours.pixels = row.packed;
    colours.count = static_cast<std::size_t>(row.count);
    const std::uint32_t mask = row.packedBits == 8 ? 0xFF : row.colourMask;
    if (row.packedBits == colours.bits && mask == colours.mask) {
        return;
    }
    colours.bits = row.packedBits;
    colours.mask = mask;
    const auto bytes = static_cast<std::size_t>(row.packedBits / 8);
    std::array<std::uint8_t, kSpanBytes> maskBytes{};
    for (std::size_t i = 0; i < kSpanBytes; ++i) {
        maskBytes[i] = static_cast<std::uint8_t>(mask >> (8 * (i % bytes)));
    }
    std::memcpy(colours.wordMasks.data(), maskBytes.data(), kSpanBytes);
}

template <std::size_t kBytes>
std::uint32_t StoredColourAt(const StoredColours& colours, std::size_t x) {
    const std::uint8_t* pixel = colours.pixels + x * kBytes;
    std::uint32_t value = pixel[0];
    for (std::size_t b = 1; b < kBytes; ++b) {
        value |= std::uint32_t{pixel[b]} << (8 * b);
    }
    return value & colours.mask;
}

// The place, in memory order, of the first byte of a word that is not 0.
std::size_t FirstByteSet(std::uint64_t word) {
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(word)
                                                                : std::countl_zero(word);
    return static_cast<std::size_t>(bits / 8);
}

// Whether the span from pixel x (at least 1) on repeats the colour of pixel x - 1.
template <std::size_t kBytes> bool SpanRepeats(const StoredColours& colours, std::size_t x) {
    const std::uint8_t* here = colours.pixels + x * kBytes;
    std::uint64_t differs = 0;
    for (std::size_t w = 0; w < kSpanWords; ++w) {
        std::uint64_t word;
        std::uint64_t before;
        std::memcpy(&word, here + 8 * w, sizeof word);
        std::memcpy(&before, here + 8 * w - kBytes, sizeof before);
        differs |= (word ^ before) & colours.wordMasks[w];
    }
    return differs == 0;
}

// The first pixel of x (at least 1) to end, at most a span, whose colour is
// not that of the pixel before it; end when there is none.
template <std::size_t kBytes>
std::size_t ChangeInSpan(const StoredColours& colours, std::size_t x, std::size_t end) {
    const std::uint8_t* here = colours.pixels + x * kBytes;
    const std::size_t bytes = (end - x) * kBytes;
    std::size_t at = 0;
    for (; at + 8 <= bytes; at += 8) {
        std::uint64_t word;
        std::uint64_t before;
        std::memcpy(&word, here + at, sizeof word);
        std::memcpy(&before, here + at - kBytes, sizeof before);
        const std::uint64_t differs = (word ^ before) & colours.wordMasks[at / 8];
        if (differs != 0) {
            return x + (at + FirstByteSet(differs)) / kBytes;
        }
    }
    for (std::size_t p = x + at / kBytes; p < end; ++p) {
        if (StoredColourAt<kBytes>(colours, p) != StoredColourAt<kBytes>(colours, p - 1)) {
            return p;
        }
    }
    return end;
}

// The first pixel from x (at least 1) on, before end, whose colour is not
// that of the pixel before it; end when there is none.
template <std::size_t kBytes>
std::size_t NextColourChange(const StoredColours& colours, std::size_t x, std::size_t end) {
    constexpr std::size_t perSpan = kSpanBytes / kBytes;
    for (; x + perSpan <= end; x += perSpan) {
        if (!SpanRepeats<kBytes>(colours, x)) {
            return ChangeInSpan<kBytes>(colours, x, x + perSpan);
        }
    }
    return x < end ? ChangeInSpan<kBytes>(colours, x, end) : end;
}

// Notes the colours of a row of stored colours among those seen, up to three.
template <std::size_t kBytes>
void NoteStoredColours(const StoredColours& colours, std::array<std::uint64_t, 3>& seen,
                       int& count) {
    CountColour(seen, count, StoredColourAt<kBytes>(colours, 0));
    std::size_t x = 1;
    while (count < 3 && (x = NextColourChange<kBytes>(colours, x, colours.count)) < colours.count) {
        CountColour(seen, count, StoredColourAt<kBytes>(colours, x));
        ++x;
    }
}

void NoteColoursOfStoredRow(const PixelRow& row, StoredColours& colours,
                            std::array<std::uint64_t, 3>& seen, int& count) {
    if (count >= 3) {
        return;
    }
    TakeStoredColours(row, colours);
    switch (row.packedBits) {
    case 16:
        NoteStoredColours<2>(colours, seen, count);
        break;
    case 24:
        NoteStoredColours<3>(colours, seen, count);
        break;
    default:
        NoteStoredColours<4>(colours, seen, count);
        break;
    }
}

// The surface's cells for a whole row: MarkColour where a pixel's value is the
// reference, ClearColour elsewhere, and MarkColour on the widened columns; two
// pixels a cell, the even one in the high 4 bits (as the surface stores them).
// A packed row goes a stored byte at a time through a table of its cells.
struct RowPacker {
    std::uint64_t reference = 0;
    int bits = 0;                           // of the packed rows the table is for
    std::array<std::uint32_t, 256> table{}; // cells of a stored byte, below 8 bits
    StoredColours colours;                  // rows of 8 bits a pixel or more
};

void MakePackerTable(RowPacker& packer, int bits) {
    packer.bits = bits;
    if (bits >= 8) {
        return;
    }
    const unsigned perByte = static_cast<unsigned>(8 / bits);
    const unsigned mask = (1u << bits) - 1;
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::array<std::uint8_t, 4> cells{};
        for (unsigned k = 0; k < perByte; ++k) {
            const unsigned value = (byte >> (8 - bits * (k + 1))) & mask;
            if (value == packer.reference) {
                cells[k / 2] =
                    static_cast<std::uint8_t>(cells[k / 2] | (MarkColour << (k % 2 == 0 ? 4 : 0)));
            }
        }
        std::memcpy(&packer.table[byte], cells.data(), sizeof(std::uint32_t));
    }
}

void PutCellColour(std::vector<std::uint8_t>& cells, std::int32_t x, std::uint8_t colour) {
    std::uint8_t& cell = cells[static_cast<std::size_t>(x / 2)];
    cell = x % 2 == 0 ? static_cast<std::uint8_t>((cell & 0x0F) | (colour << 4))
                      : static_cast<std::uint8_t>((cell & 0xF0) | colour);
}

// The cells of count stored bytes through the table, each byte's cells of a
// fixed width so that every copy is a plain store.
void PackBytes(const std::uint8_t* stored, std::size_t count, const RowPacker& packer,
               std::uint8_t* cells, std::size_t cellsPerByte) {
    switch (cellsPerByte) {
    case 1:
        for (std::size_t i = 0; i < count; ++i) {
            cells[i] = static_cast<std::uint8_t>(packer.table[stored[i]]);
        }
        break;
    case 2:
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(cells + 2 * i, &packer.table[stored[i]], 2);
        }
        break;
    default:
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(cells + 4 * i, &packer.table[stored[i]], 4);
        }
        break;
    }
}

// The cells of the row's pixels, from the first on; returns how many pixels
// they hold (the rest are set one by one).
std::int32_t PackStoredBytes(const PixelRow& row, const RowPacker& packer,
                             std::vector<std::uint8_t>& cells) {
    const auto bits = static_cast<std::size_t>(row.packedBits);
    const std::size_t cellsPerByte = 4 / bits;
    const std::size_t whole = static_cast<std::size_t>(row.count) * bits / 8;
    // Stored bytes whose cells fit: the cells of a last byte may reach the widened columns.
    const std::size_t bytes = std::min(whole, cells.size() / cellsPerByte);
    std::uint64_t last = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, row.packed + i, sizeof word);
        if (i > 0 && word == last) {
            // The same 8 stored bytes as just before: the same cells.
            std::memcpy(cells.data() + i * cellsPerByte, cells.data() + (i - 8) * cellsPerByte,
                        8 * cellsPerByte);
            continue;
        }
        last = word;
        PackBytes(row.packed + i, 8, packer, cells.data() + i * cellsPerByte, cellsPerByte);
    }
    PackBytes(row.packed + i, bytes - i, packer, cells.data() + i * cellsPerByte, cellsPerByte);
    return static_cast<std::int32_t>(bytes * 8 / bits);
}

// Pixels [from, to) of a row of cells in one colour.
void FillCells(std::vector<std::uint8_t>& cells, std::size_t from, std::size_t to,
               std::uint8_t colour) {
    if (from % 2 != 0 && from < to) {
        PutCellColour(cells, static_cast<std::int32_t>(from), colour);
        ++from;
    }
    const std::size_t wholeEnd = to - to % 2;
    if (from < wholeEnd) {
        std::memset(cells.data() + from / 2, colour * 0x11, (wholeEnd - from) / 2);
        from = wholeEnd;
    }
    if (from < to) {
        PutCellColour(cells, static_cast<std::int32_t>(from), colour);
    }
}

// The cells of a row of stored colours, a run of one colour at a time;
// returns how many pixels they hold.
template <std::size_t kBytes>
std::int32_t PackStoredColours(const StoredColours& colours, std::uint64_t reference,
                               std::vector<std::uint8_t>& cells) {
    const std::size_t end = std::min(colours.count, cells.size() * 2);
    std::size_t from = 0;
    while (from < end) {
        const std::size_t to = NextColourChange<kBytes>(colours, from + 1, end);
        FillCells(cells, from, to,
                  SurfaceColourOf(StoredColourAt<kBytes>(colours, from), reference));
        from = to;
    }
    return static_cast<std::int32_t>(end);
}

std::int32_t PackStoredColourRow(const PixelRow& row, RowPacker& packer,
                                 std::vector<std::uint8_t>& cells) {
    TakeStoredColours(row, packer.colours);
    switch (row.packedBits) {
    case 8:
        return PackStoredColours<1>(packer.colours, packer.reference, cells);
    case 16:
        return PackStoredColours<2>(packer.colours, packer.reference, cells);
    case 24:
        return PackStoredColours<3>(packer.colours, packer.reference, cells);
    default:
        return PackStoredColours<4>(packer.colours, packer.reference, cells);
    }
}

void PackRow(const PixelRow& row, const PictureFormat& format, RowPacker& packer,
             std::vector<std::uint8_t>& cells) {
    std::int32_t x = 0;
    if (row.packed != nullptr && row.packedBits < 8) {
        if (packer.bits != row.packedBits) {
            MakePackerTable(packer, row.packedBits);
        }
        x = PackStoredBytes(row, packer, cells);
    } else if (row.packed != nullptr) {
        x = PackStoredColourRow(row, packer, cells);
    }
    const auto width = static_cast<std::int32_t>(cells.size() * 2);
    for (; x < row.count && x < width; ++x) {
        PutCellColour(cells, x, SurfaceColourOf(PixelValueAt(row, x), packer.reference));
    }
    for (; x < format.trackWidth && x < width; ++x) {
        PutCellColour(cells, x, MarkColour);
    }
    for (; x < width; ++x) {
        PutCellColour(cells, x, ClearColour);
    }
}

} // namespace

std::string JudgePictureSize(std::int64_t width, std::int64_t height) {
    if (width < kLeastPictureSide || width > kMostPictureSide || height < kLeastPictureSide ||
        height > kMostPictureSide) {
        return "is " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels: a track picture must be 8 to 32767 pixels wide and high, resize it";
    }
    if (width > kMostPictureWidth) {
        return "is " + std::to_string(width) + " pixels wide: the calculator keeps whole bytes " +
               "of 8 pixels per row, and " + std::to_string(TrackWidthOf(width)) +
               " is wider than a track can be: make it at most " +
               std::to_string(kMostPictureWidth) + " pixels wide";
    }
    return "";
}

bool ReadPictureHeader(ByteFile& picture, PictureFormat& format, std::string& problem) {
    std::int64_t fileLength = 0;
    CheckOperation(FileLength(picture, fileLength), At(kPictureSites, 0x0001));
    HeaderBytes header;
    ReadHeaderBytes(picture, fileLength, header);

    format = PictureFormat{};
    std::string reason;
    if (HasPngSignature(header)) {
        reason = JudgePngHeader(header, format);
    } else if (HasBmpSignature(header)) {
        reason = JudgeBmpHeader(header, fileLength, format);
    } else {
        reason = "is neither a BMP nor a PNG picture (it begins with neither \"BM\" nor the PNG "
                 "signature): save the drawing as a PNG or a BMP";
    }
    if (!reason.empty()) {
        problem = Quoted(picture.shownName) + " " + reason;
        return false;
    }
    format.trackWidth = TrackWidthOf(format.width);
    return true;
}

bool ScanPicture(ByteFile& picture, PictureFormat& format, std::string& problem) {
    PictureRows rows;
    PixelRow row;
    std::string reason;
    std::array<std::uint64_t, 3> seen{};
    int count = 0;
    PackedValues packedValues;
    StoredColours storedColours;
    bool ok = StartRows(picture, format, rows, reason);
    while (ok && NextRow(rows, row, reason)) {
        if (row.packed != nullptr && row.packedBits > 8) {
            NoteColoursOfStoredRow(row, storedColours, seen, count);
        } else if (row.packed != nullptr) {
            NotePackedValues(row, packedValues);
        } else {
            // A pixel of the same value as the one before it adds no colour.
            for (std::int32_t i = 0; i < row.count; ++i) {
                const std::uint64_t value = row.values[static_cast<std::size_t>(i)];
                if (i == 0 || value != row.values[static_cast<std::size_t>(i) - 1]) {
                    CountColour(seen, count, value);
                }
            }
        }
        if (row.y == format.height - 1 && row.firstX == 0) {
            format.reference = PixelValueAt(row, 0);
        }
    }
    count = std::max(count, std::min(CountOfSet(UsedValues(packedValues)), 3));
    ok = ok && reason.empty() && FinishRows(rows, reason);
    StopRows(rows);
    if (!ok) {
        problem = Quoted(picture.shownName) + " " + reason;
        return false;
    }
    format.coloursInUse = count;
    return true;
}

bool ReadPictureFormat(ByteFile& picture, PictureFormat& format, std::string& problem) {
    return ReadPictureHeader(picture, format, problem) && ScanPicture(picture, format, problem);
}

// Reads the rows in file order and draws each pixel where it shows: the
// picture's top-left pixel at (0, 0). The file was read whole by the check,
// so a failure here means it changed since: it is refused all the same.
void LoadPicture(ByteFile& picture, const PictureFormat& format, std::int32_t& width,
                 std::int32_t& height) {
    PictureRows rows;
    PixelRow row;
    std::string reason;
    RowPacker packer;
    packer.reference = format.reference;
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(TheSurface.bytesPerRow));
    bool everyRowWhole = true;
    bool ok = StartRows(picture, format, rows, reason);
    while (ok && NextRow(rows, row, reason)) {
        if (row.firstX == 0 && row.stepX == 1 && row.count == format.width) {
            // A whole row goes onto the surface at once, widened columns included.
            PackRow(row, format, packer, cells);
            PutRowCells(row.y, cells.data());
            continue;
        }
        everyRowWhole = false;
        for (std::int32_t i = 0; i < row.count; ++i) {
            PutPixel(row.firstX + i * row.stepX, row.y,
                     SurfaceColourOf(PixelValueAt(row, i), format.reference));
        }
    }
    StopRows(rows);
    if (!reason.empty()) {
        RefuseInput(Quoted(picture.shownName) + " " + reason);
    }
    for (std::int32_t y = 0; y < format.height && !everyRowWhole; ++y) {
        for (std::int32_t x = format.width; x < format.trackWidth; ++x) {
            PutPixel(x, y, MarkColour);
        }
    }

    CheckOperation(CloseFile(picture), At(kPictureSites, 0x0024));
    width = format.trackWidth;
    height = format.height;
}
