// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG reader.
//
// The start of a PNG file, as judged here before libpng reads it (numbers
// big-endian):
//
//   0   8  signature 89 50 4E 47 0D 0A 1A 0A
//   8   4  length of the first chunk: 13
//  12   4  its type: "IHDR"
//  16   4  width
//  20   4  height
//  24   1  bit depth: 1, 2, 4, 8 or 16
//  25   1  colour type: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
//  26   1  compression (0)             (libpng judges)
//  27   1  filter method (0)           (libpng judges)
//  28   1  interlace: 0 none, 1 Adam7
//  29   4  CRC of the chunk            (libpng judges)
//
// libpng reads the rest. Its own transformations stay off: the samples are
// taken as stored, so gamma, colour profiles and text change nothing. Every
// ancillary chunk but the palette's transparency is passed over unread, with
// its CRC checked all the same: a damaged file is refused, whatever chunk the
// damage is in. An animated PNG's frames lie in ancillary chunks, so its
// default image is what is read. Reading stops with the image's last row:
// whatever the compressed stream holds behind it is never inflated, and the
// chunks from there to the end chunk are walked without libpng (their frames
// and CRCs checked, see WalkChunksToEnd).

#include "picture/png_reader.hpp"

#include "base/escape.hpp"
#include "base/failure_sites.hpp"
#include "base/track_geometry.hpp"
#include "base/words.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::int64_t kFirstChunkLengthAt = 8;
constexpr std::int64_t kFirstChunkTypeAt = 12;
constexpr std::int64_t kWidthAt = 16;
constexpr std::int64_t kHeightAt = 20;
constexpr std::int64_t kBitDepthAt = 24;
constexpr std::int64_t kColourTypeAt = 25;
constexpr std::int64_t kInterlaceAt = 28;
constexpr std::int64_t kHeaderChunkEnd = 33;
constexpr std::uint32_t kHeaderChunkLength = 13;

constexpr int kAdam7Passes = 7;

// The largest chunk libpng keeps in memory: only the palette (768 bytes) and
// its transparency (256) are kept.
constexpr png_alloc_size_t kLargestKeptChunk = 4096;

std::uint32_t BigNumber(const HeaderBytes& header, std::int64_t offset) {
    return WordAt(header.bytes.data() + offset, 4, ByteOrder::BigEndian);
}

int ChannelsOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default: // grey, palette
        return 1;
    }
}

// libpng's input: the picture's bytes, from the file layer. A file that ends
// where libpng wants more is cut short; any other failure of the file is kept
// and ends the run by the failure rule once libpng has given up, so that
// nothing leaves through libpng's own frames but its jump.
void ReadPngBytes(png_structp png, png_bytep data, std::size_t length) {
    PngRows& rows = *static_cast<PngRows*>(png_get_io_ptr(png));
    if (static_cast<std::int64_t>(length) > rows.fileLength - rows.file->position) {
        rows.cutShort = true;
        png_error(png, "the file ends");
    }
    const Outcome read = ReadBytes(*rows.file, data, length);
    if (read.code != 0) {
        rows.readFailure = read;
        png_error(png, "the file cannot be read");
    }
}

// libpng's failures are kept for the refusal, never written to the terminal.
[[noreturn]] void OnPngFailure(png_structp png, png_const_charp message) {
    PngRows& rows = *static_cast<PngRows*>(png_get_error_ptr(png));
    std::snprintf(rows.failure, sizeof rows.failure, "%s", message);
    png_longjmp(png, 1);
}

// A warning is about something libpng has mended or passed over (a chunk out
// of its place, data behind the image), which changes nothing that is read;
// it is kept, as libpng warns of the details before a failure in general terms.
void OnPngWarning(png_structp png, png_const_charp message) {
    PngRows& rows = *static_cast<PngRows*>(png_get_error_ptr(png));
    std::snprintf(rows.warning, sizeof rows.warning, "%s", message);
}

std::string FailureReason(const PngRows& rows) {
    const std::string length = std::to_string(rows.fileLength);
    if (rows.cutShort && std::strcmp(rows.reading, "end") == 0) {
        return "ends after " + length +
               " bytes without its end chunk (IEND): the file is cut short, save the picture "
               "again";
    }
    if (rows.cutShort) {
        return "ends after " + length + " bytes, inside its PNG " + rows.reading +
               ": the file is cut short, save the picture again";
    }
    std::string damage = rows.failure;
    if (rows.warning[0] != '\0') {
        damage += std::string(", after: ") + rows.warning;
    }
    return "is a damaged PNG picture (" + damage + "): save the picture again";
}

// libpng's memory, so that a failed allocation is known for what it is: libpng
// only reports one in words of its own, as a failure of the picture.
png_voidp AllocateForPng(png_structp png, png_alloc_size_t size) {
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        static_cast<PngRows*>(png_get_mem_ptr(png))->outOfMemory = true;
    }
    return memory;
}

void FreeForPng(png_structp, png_voidp memory) {
    std::free(memory);
}

// Why libpng gave up: a failed read of the file, or a failed allocation, ends
// the run here, by the failure rule or as every allocation that fails does,
// once libpng's memory is given back; anything else is a reason to refuse
// the picture.
std::string GiveUp(PngRows& rows) {
    if (rows.readFailure.code != 0) {
        const Outcome failed = rows.readFailure;
        StopPngRows(rows);
        CheckOperation(failed, kReadPngBytesSite);
    }
    if (rows.outOfMemory) {
        const std::string name = Quoted(rows.file->shownName);
        StopPngRows(rows);
        StopOutOfMemory("to read " + name + ": an allocation the PNG library asked for failed");
    }
    return FailureReason(rows);
}

bool IsInterlaced(const PngRows& rows) {
    return rows.format->png.interlaced;
}

std::int32_t PassColumns(const PngRows& rows) {
    const std::int32_t width = rows.format->width;
    return IsInterlaced(rows) ? static_cast<std::int32_t>(PNG_PASS_COLS(width, rows.pass)) : width;
}

std::int32_t PassRows(const PngRows& rows) {
    const std::int32_t height = rows.format->height;
    return IsInterlaced(rows) ? static_cast<std::int32_t>(PNG_PASS_ROWS(height, rows.pass))
                              : height;
}

bool PassesDone(const PngRows& rows) {
    return rows.pass >= (IsInterlaced(rows) ? kAdam7Passes : 1);
}

// Moves on to the next pass that holds pixels, when the current one is done.
void SkipFinishedPasses(PngRows& rows) {
    while (!PassesDone(rows) && (rows.passRow >= PassRows(rows) || PassColumns(rows) == 0)) {
        ++rows.pass;
        rows.passRow = 0;
    }
}

// Whether the next row is the image's last: after it, libpng would inflate
// whatever the compressed stream holds behind the image.
bool NextRowIsLast(PngRows& rows) {
    const int pass = rows.pass;
    const std::int32_t passRow = rows.passRow;
    ++rows.passRow;
    SkipFinishedPasses(rows);
    const bool last = PassesDone(rows);
    rows.pass = pass;
    rows.passRow = passRow;
    return last;
}

// Called by libpng with each row as stored, once it is unfiltered. The last
// row is taken here and libpng left by its jump, before it goes on to read the
// rest of the compressed stream.
void TakeLastRow(png_structp png, png_row_infop info, png_bytep data) {
    PngRows& rows = *static_cast<PngRows*>(png_get_error_ptr(png));
    if (!rows.lastRow) {
        return;
    }
    std::memcpy(rows.stored.data(), data,
                std::min<std::size_t>(info->rowbytes, rows.stored.size()));
    rows.lastRowTaken = true;
    png_longjmp(png, 1);
}

// The stored row's pixels as values: below 8 bits a pixel, the index or grey
// level; else every sample, high byte first, one after the other.
void TakeValues(const PngRows& rows, PixelRow& row) {
    const int bits = PngValueBits(rows.format->png);
    const std::uint8_t* stored = rows.stored.data();
    row.packed = nullptr;
    row.packedBits = 0;
    if (bits <= 8 && !IsInterlaced(rows)) {
        // A whole row of indices or grey levels: given as stored.
        row.packed = stored;
        row.packedBits = bits;
        return;
    }
    if (bits % 8 == 0) {
        const std::size_t bytes = static_cast<std::size_t>(bits / 8);
        for (std::size_t i = 0; i < static_cast<std::size_t>(row.count); ++i, stored += bytes) {
            std::uint64_t value = 0;
            for (std::size_t b = 0; b < bytes; ++b) {
                value = value << 8 | stored[b];
            }
            row.values[i] = value;
        }
        return;
    }
    for (std::int32_t i = 0; i < row.count; ++i) {
        const std::size_t firstBit = static_cast<std::size_t>(i) * static_cast<std::size_t>(bits);
        std::uint64_t value = 0;
        if (bits < 8) {
            const unsigned shift = 8 - bits - firstBit % 8;
            value = (stored[firstBit / 8] >> shift) & ((1u << bits) - 1);
        } else {
            for (int b = 0; b < bits / 8; ++b) {
                value = value << 8 | stored[firstBit / 8 + static_cast<std::size_t>(b)];
            }
        }
        row.values[static_cast<std::size_t>(i)] = value;
    }
}

void DescribeRow(const PngRows& rows, PixelRow& row) {
    row.count = PassColumns(rows);
    if (IsInterlaced(rows)) {
        row.y = static_cast<std::int32_t>(PNG_ROW_FROM_PASS_ROW(rows.passRow, rows.pass));
        row.firstX = static_cast<std::int32_t>(PNG_PASS_START_COL(rows.pass));
        row.stepX = 1 << PNG_PASS_COL_SHIFT(rows.pass);
    } else {
        row.y = rows.passRow;
        row.firstX = 0;
        row.stepX = 1;
    }
    row.values.resize(static_cast<std::size_t>(row.count));
}

// A chunk: 4 bytes of length, 4 of type, the data, 4 of CRC over type and data.
constexpr std::int64_t kChunkFrameLength = 12;
constexpr std::uint32_t kLongestChunk = 0x7FFFFFFF;

// The CRC-32 of the PNG standard, a table of each byte's remainder.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

std::uint32_t ContinueCrc(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

bool IsChunkTypeLetter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether the chunk's CRC is right: its type and data read again.
bool ChunkCrcHolds(PngRows& rows, std::int64_t at, std::uint32_t length) {
    CheckOperation(SeekTo(*rows.file, at + 4), kMoveToPngChunkTypeSite);
    std::array<std::uint8_t, 4096> buffer{};
    std::uint32_t crc = 0xFFFFFFFFu;
    std::int64_t left = std::int64_t{length} + 4; // type and data
    while (left > 0) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(left, buffer.size()));
        CheckOperation(ReadBytes(*rows.file, buffer.data(), count), kReadPngChunkSite);
        crc = ContinueCrc(crc, buffer.data(), count);
        left -= static_cast<std::int64_t>(count);
    }
    CheckOperation(ReadBytes(*rows.file, buffer.data(), 4), kReadPngChunkCrcSite);
    return (crc ^ 0xFFFFFFFFu) == WordAt(buffer.data(), 4, ByteOrder::BigEndian);
}

// The file's chunks from the first to the end chunk, once the image's rows
// are read: what follows the rows is never inflated, so data hidden in the
// compressed stream behind the image costs nothing. The chunks' frames are
// checked throughout (lengths, types, the end chunk there), and the CRC of
// every chunk that libpng has not read whole, up to readUpTo; behind the
// image data only ancillary chunks and more image data may come. Gives the
// damage, or marks the file cut short.
std::string WalkChunksToEnd(PngRows& rows, std::int64_t readUpTo) {
    std::int64_t at = kSignature.size();
    bool imageDataSeen = false;
    for (;;) {
        if (rows.fileLength - at < kChunkFrameLength) {
            rows.cutShort = true;
            return "";
        }
        std::array<std::uint8_t, 8> frame{};
        CheckOperation(SeekTo(*rows.file, at), kMoveToPngChunkSite);
        CheckOperation(ReadBytes(*rows.file, frame.data(), frame.size()), kReadPngChunkFrameSite);
        const std::uint32_t length = WordAt(frame.data(), 4, ByteOrder::BigEndian);
        const std::string type(frame.begin() + 4, frame.end());
        if (!std::all_of(frame.begin() + 4, frame.end(), IsChunkTypeLetter)) {
            return "invalid chunk type";
        }
        if (length > kLongestChunk) {
            return type + ": PNG unsigned integer out of range";
        }
        const std::int64_t end = at + kChunkFrameLength + length;
        if (end > rows.fileLength) {
            rows.cutShort = true;
            return "";
        }
        if (end > readUpTo && !ChunkCrcHolds(rows, at, length)) {
            return type + ": CRC error";
        }
        const bool imageData = type == "IDAT";
        const bool critical = frame[4] >= 'A' && frame[4] <= 'Z';
        if (type == "IEND") {
            return "";
        }
        if (imageDataSeen && critical && !imageData) {
            return type + ": out of place behind the image data";
        }
        imageDataSeen = imageDataSeen || imageData;
        at = end;
    }
}

} // namespace

bool HasPngSignature(const HeaderBytes& header) {
    return header.count >= static_cast<std::int64_t>(kSignature.size()) &&
           std::memcmp(header.bytes.data(), kSignature.data(), kSignature.size()) == 0;
}

std::string JudgePngHeader(const HeaderBytes& header, PictureFormat& format) {
    if (header.count < kHeaderChunkEnd) {
        return "ends inside its PNG header, after " + std::to_string(header.count) +
               " bytes: save the picture again";
    }
    if (BigNumber(header, kFirstChunkLengthAt) != kHeaderChunkLength ||
        std::memcmp(header.bytes.data() + kFirstChunkTypeAt, "IHDR", 4) != 0) {
        return "is a damaged PNG picture (it does not begin with its header chunk, IHDR): save "
               "the picture again";
    }
    const std::int64_t width = BigNumber(header, kWidthAt);
    const std::int64_t height = BigNumber(header, kHeightAt);
    std::string reason = JudgePictureSize(width, height);
    if (!reason.empty()) {
        return reason;
    }
    format.kind = PictureKind::Png;
    format.width = static_cast<std::int32_t>(width);
    format.height = static_cast<std::int32_t>(height);
    format.png.bitDepth = header.bytes[kBitDepthAt];
    format.png.colourType = header.bytes[kColourTypeAt];
    format.png.interlaced = header.bytes[kInterlaceAt] == PNG_INTERLACE_ADAM7;
    return "";
}

bool StartPngRows(ByteFile& file, const PictureFormat& format, PngRows& rows,
                  std::string& problem) {
    rows.file = &file;
    rows.format = &format;
    CheckOperation(FileLength(file, rows.fileLength), kPngLengthSite);
    CheckOperation(SeekTo(file, 0), kMoveToPngStartSite);
    rows.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &rows, OnPngFailure, OnPngWarning,
                                        &rows, AllocateForPng, FreeForPng);
    if (rows.png != nullptr) {
        rows.info = png_create_info_struct(rows.png);
    }
    if (rows.info == nullptr) {
        StopPngRows(rows);
        StopOutOfMemory("to start reading " + Quoted(file.shownName) + " as a PNG");
    }
    if (setjmp(png_jmpbuf(rows.png))) {
        problem = GiveUp(rows);
        return false;
    }
    png_set_read_fn(rows.png, &rows, ReadPngBytes);
    png_set_user_limits(rows.png, kMostPictureSide, kMostPictureSide);
    png_set_chunk_malloc_max(rows.png, kLargestKeptChunk);
    png_set_keep_unknown_chunks(rows.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzzer's mutations would fail nearly every CRC: let them through to
    // the decoder, as libpng's own fuzz target does.
    png_set_crc_action(rows.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#else
    png_set_crc_action(rows.png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
#endif
    rows.reading = "header";
    png_read_info(rows.png, rows.info);
    rows.stored.assign(png_get_rowbytes(rows.png, rows.info), 0);
    png_set_read_user_transform_fn(rows.png, TakeLastRow);
    rows.reading = "pixel data";
    rows.pass = 0;
    rows.passRow = 0;
    SkipFinishedPasses(rows);
    return true;
}

void ReadPngColours(const PngRows& rows, ValueColours& colours) {
    const PngLayout& layout = rows.format->png;
    colours = ValueColours{};
    colours.sampleBits = layout.bitDepth;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    const bool transparency = png_get_tRNS(rows.png, rows.info, &alphas, &alphaCount, &key) != 0;
    switch (layout.colourType) {
    case PNG_COLOR_TYPE_PALETTE: {
        colours.form = ValueForm::Palette;
        png_colorp palette = nullptr;
        int entries = 0;
        png_get_PLTE(rows.png, rows.info, &palette, &entries);
        for (int i = 0; i < entries; ++i) {
            const unsigned alpha = transparency && i < alphaCount ? alphas[i] : 0xFF;
            colours.palette.push_back(PixelColour{palette[i].red * 257u, palette[i].green * 257u,
                                                  palette[i].blue * 257u, alpha * 257u});
        }
        return;
    }
    case PNG_COLOR_TYPE_GRAY:
        colours.form = ValueForm::Grey;
        colours.keyed = transparency && key != nullptr;
        colours.key = colours.keyed ? key->gray : 0;
        return;
    case PNG_COLOR_TYPE_RGB:
        colours.form = ValueForm::Rgb;
        colours.keyed = transparency && key != nullptr;
        if (colours.keyed) {
            const int bits = layout.bitDepth;
            colours.key = std::uint64_t{key->red} << (2 * bits) |
                          std::uint64_t{key->green} << bits | key->blue;
        }
        return;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        colours.form = ValueForm::GreyAlpha;
        return;
    default:
        colours.form = ValueForm::Rgba;
        return;
    }
}

int PngValueBits(const PngLayout& layout) {
    return ChannelsOf(layout.colourType) * layout.bitDepth;
}

bool NextPngRow(PngRows& rows, PixelRow& row, std::string& problem) {
    if (PassesDone(rows)) {
        return false;
    }
    rows.lastRow = NextRowIsLast(rows);
    if (setjmp(png_jmpbuf(rows.png))) {
        if (!rows.lastRowTaken) {
            problem = GiveUp(rows);
            return false;
        }
    } else {
        png_read_row(rows.png, rows.stored.data(), nullptr);
    }
    DescribeRow(rows, row);
    TakeValues(rows, row);
    ++rows.passRow;
    SkipFinishedPasses(rows);
    return true;
}

bool FinishPngRows(PngRows& rows, std::string& problem) {
    // What libpng has read of the file: its chunks' CRCs are checked.
    const std::int64_t readUpTo = rows.file->position;
    StopPngRows(rows);
    rows.reading = "end";
    const std::string damage = WalkChunksToEnd(rows, readUpTo);
    if (!damage.empty()) {
        std::snprintf(rows.failure, sizeof rows.failure, "%s", damage.c_str());
    }
    if (!damage.empty() || rows.cutShort) {
        problem = FailureReason(rows);
        return false;
    }
    return true;
}

void StopPngRows(PngRows& rows) {
    if (rows.png != nullptr) {
        png_destroy_read_struct(&rows.png, rows.info != nullptr ? &rows.info : nullptr, nullptr);
    }
    rows.png = nullptr;
    rows.info = nullptr;
}
