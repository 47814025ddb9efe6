// SPDX-License-Identifier: GPL-2.0-or-later
// The picture: a BMP or PNG file, checked when it is opened and drawn onto the
// surface in two colours by LoadPicture.
#pragma once

#include "base/bytefile.hpp"
#include "console/questions.hpp"
#include "picture/picture_format.hpp"
#include "picture/pixel_rows.hpp"
#include "surface/surface.hpp"

#include <cstdint>
#include <string>

// Reads a picture that comes through a pipe (ByteFile's FileKind::Pipe) whole,
// judging it as it comes: its first bytes as soon as they are in, so that what
// is no picture, or a picture whose header is refused, is refused then; and
// the rest up to what the reader will read of it (an uncompressed BMP's last
// row: the pipe is not read further), refused once it has given more than
// kLargestPipedPicture. A refusal has status 65; a failed read is its Outcome.
// While it waits, a break asked for on the console ends the run.
Outcome ReadPipedPicture(Console& console, ByteFile& picture);

// The kind of picture a file's first bytes say, and its header judged against
// the file's length: its kind, size and storage in format, or the reason,
// without the file's name, when it is refused.
std::string JudgePictureHeader(const HeaderBytes& header, std::int64_t fileLength,
                               PictureFormat& format);

// Reads and judges the opened picture's header: its kind, size and storage.
// On a picture that cannot be converted, gives false and a message naming the
// file, what is wrong and how to fix it.
bool ReadPictureHeader(ByteFile& picture, PictureFormat& format, std::string& problem);
// Reads every pixel once, after the header: finds the damage that a header
// cannot show, counts the colours and takes the bottom-left pixel's value. A
// break asked for on the console meanwhile ends the run.
bool ScanPicture(Console& console, ByteFile& picture, PictureFormat& format, std::string& problem);
// Both, in that order.
bool ReadPictureFormat(Console& console, ByteFile& picture, PictureFormat& format,
                       std::string& problem);

// Draws every pixel onto the surface in MarkColour (the bottom-left pixel's
// colour) or ClearColour and the widened columns in MarkColour, closes the
// picture and gives the track's size: the widened width and the height. A
// break asked for on the console meanwhile ends the run.
void LoadPicture(Surface& surface, Console& console, ByteFile& picture, const PictureFormat& format,
                 std::int32_t& width, std::int32_t& height);
