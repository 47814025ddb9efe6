// SPDX-License-Identifier: GPL-2.0-or-later
// The track file: a TI-89/TI-92 link file holding one string variable whose
// data is the game's track record, the picture as a run-length stream, and the
// user's comment as the string's text. These stages write what they are given
// and ask nothing.
#pragma once

#include "base/replace_file.hpp"
#include "base/track_geometry.hpp"
#include "surface/surface.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Whether the format can hold the stream of the picture on the surface (no run
// over 65,535 pixels, no variable over 65,535 bytes); false with the problem,
// worded to follow the picture's name: "has a run of ...".
bool TrackFitsFormat(const Surface& surface, std::int32_t width, std::int32_t height,
                     std::string& problem);

// The track being made: its bytes, built in memory in the order the stages
// come (a track is at most 64 KiB), and the unfinished file beside the name
// it replaces (base/replace_file.hpp), which takes them whole once they are
// finished.
struct TrackFile {
    std::vector<std::uint8_t> bytes;
    ReplaceFile file;
};

// The file a track of this name is written to unless another is given: <name>.89s.
std::string TrackFileName(std::string_view trackName);
// Creates the unfinished file beside path, the finished track's name, and
// starts the bytes with 146 zeros, the room of the header and the record.
// source is the file the track is made from, which the track must never
// replace (unknown: nothing to keep). A name that leads through a link
// another user planted in a shared folder is refused (status 5).
void CreateTrackFile(TrackFile& track, const std::string& path, const FileIdentity& source);
// Appends the run-length stream of the surface from offset 146.
void WriteRunStream(const Surface& surface, TrackFile& track, std::int32_t width,
                    std::int32_t height);
// Writes the bytes so far to the unfinished file, so that a disk too full for
// them stops the run before the questions, then fills in offsets 0 to 87.
void WriteContainerHeader(TrackFile& track, std::string_view trackName);
// Fills in offsets 88 to 145: the picture's size, the preset slots, the laps,
// the start point and angle, and the segments.
void WriteTrackRecord(TrackFile& track, std::int32_t width, std::int32_t height,
                      const SegmentTable& segments, StartPoint start, std::int16_t laps,
                      std::int16_t startAngle);
// Appends the string's opening zero and the comment.
void AppendComment(TrackFile& track, std::string_view comment);
// Appends the closing bytes, fills in the size, checksum and length, writes
// the track whole and puts it in place of <name>.89s, unless that name now
// leads to the source, which is then refused (status 5) and left as it is.
void FinishTrackFile(TrackFile& track);
