// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG reader, over libpng: the header's judgement, and the stored rows
// (or, interlaced, the rows of each pass) as rows of pixel values: the palette
// index, or all the samples of a pixel at their full depth, alpha included.
#pragma once

#include "base/bytefile.hpp"
#include "base/failure.hpp"
#include "picture/picture_format.hpp"
#include "picture/pixel_rows.hpp"
#include "picture/threshold.hpp"

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

bool HasPngSignature(const HeaderBytes& header);

// Judges the size in the header chunk and reads it into format, with what
// libpng needs to know of the storage; a reason, without the file's name,
// when it cannot be read. The rest of the header libpng judges as it reads.
std::string JudgePngHeader(const HeaderBytes& header, PictureFormat& format);

// Reading the rows through libpng. libpng reports a failure by a jump back to
// the reading call (setjmp); what must outlive it is kept here, in the
// caller's hands, so that the jump passes over nothing that needs undoing.
struct PngRows {
    ByteFile* file = nullptr;
    const PictureFormat* format = nullptr;
    std::int64_t fileLength = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> stored; // one row as stored, or one pass's share of it
    int pass = 0;                     // interlace pass, 0 to 6; 0 when not interlaced
    std::int32_t passRow = 0;         // the next row of the pass
    bool lastRow = false;             // the row being read is the image's last
    bool lastRowTaken = false;        // and libpng was left as soon as it was there
    const char* reading = "header";   // what is being read, for a file cut short
    bool cutShort = false;            // the file ended where libpng wanted more
    Outcome readFailure;              // the file's own failure under libpng, if any
    bool outOfMemory = false;         // an allocation libpng asked for failed
    char failure[256] = "";           // libpng's own words for its failure
    char warning[256] = "";           // and for the last thing it warned about
};

// Starts libpng on the file from its first byte and reads up to the pixels.
bool StartPngRows(ByteFile& file, const PictureFormat& format, PngRows& rows, std::string& problem);
// How the picture's pixel values make colours: its colour type and depth, its
// palette and transparency; once the rows are started.
void ReadPngColours(const PngRows& rows, ValueColours& colours);
// The width of a pixel's value: all its samples.
int PngValueBits(const PngLayout& layout);
// The next row; false after the last one, or with a reason when the data is damaged.
bool NextPngRow(PngRows& rows, PixelRow& row, std::string& problem);
// Once the rows are read: walks the chunks to the end chunk, checking their
// frames and the CRCs libpng has not checked, inflating nothing more; frees
// what libpng holds.
bool FinishPngRows(PngRows& rows, std::string& problem);
// Frees what libpng holds; safe to call more than once.
void StopPngRows(PngRows& rows);
