// SPDX-License-Identifier: GPL-2.0-or-later
// The BMP reader: the header's judgement, and the stored rows, uncompressed or
// run-length encoded, as rows of pixel values (palette indices, or the colour
// bits of 16-, 24- and 32-bit pixels).
#pragma once

#include "base/bytefile.hpp"
#include "picture/picture_format.hpp"
#include "picture/pixel_rows.hpp"
#include "picture/threshold.hpp"

#include <cstdint>
#include <string>
#include <vector>

bool HasBmpSignature(const HeaderBytes& header);

// Judges the header, its size and the layout of the palette and pixel data
// against the file's length, and on success reads the size and storage into
// format; else a reason, without the file's name.
std::string JudgeBmpHeader(const HeaderBytes& header, std::int64_t fileLength,
                           PictureFormat& format);

// The most of the file the reader ever reads of this picture: an uncompressed
// one's data ends with its last row, run-length data where the header says
// (or, when it says nothing, at the file's end as judged).
std::int64_t BmpBytesRead(const PictureFormat& format);

// Reading the rows, in the order they are stored.
struct BmpRows {
    ByteFile* file = nullptr;
    const PictureFormat* format = nullptr;
    std::int32_t storedRow = 0;       // the next stored row
    std::vector<std::uint8_t> stored; // an uncompressed row's bytes, padding left out
    // Run-length encoded data:
    std::int64_t position = 0;         // file offset of the next byte of the data
    std::int32_t x = 0;                // the next pixel of the row being decoded
    std::int32_t resumeX = 0;          // where a delta left the next row's pixels to start
    std::int32_t blankRows = 0;        // rows a delta skipped whole, still to be given
    bool bitmapEnded = false;          // the end-of-bitmap mark, or the data's end, was met
    std::vector<std::uint8_t> indices; // the row being decoded
};

// How the picture's pixel values make colours: its palette, read from the
// file, or its channels' masks.
void ReadBmpColours(ByteFile& file, const PictureFormat& format, ValueColours& colours);

void StartBmpRows(ByteFile& file, const PictureFormat& format, BmpRows& rows);
// The next stored row; false after the last one, or with a reason when the
// data is damaged.
bool NextBmpRow(BmpRows& rows, PixelRow& row, std::string& problem);
