// The track file: a TI-89/TI-92 link file holding one string variable whose
// data is the game's track record, the picture as a run-length stream, and the
// user's comment as the string's text.
#pragma once

#include "control/fileio.hpp"
#include "control/run_data.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// Refuses, before the placement, a picture whose stream the format cannot hold
// (a run over 65,535 pixels, or a variable over 65,535 bytes); reads the surface.
bool CheckTrackFits(std::int32_t width, std::int32_t height, std::string& problem);

// Creates the unfinished file beside <name>.89s, holding 146 zero bytes.
void CreateTrackFile(ByteFile& track, std::string_view trackName);
// Appends the run-length stream of the surface from offset 146.
void WriteRunStream(ByteFile& track, std::int32_t width, std::int32_t height);
// Reopens the file and writes offsets 0 to 87.
void WriteContainerHeader(ByteFile& track, std::string_view trackName);
// Writes offsets 88 to 145, asking for the laps and the start angle on the way.
void WriteTrackRecord(ByteFile& track, std::int32_t width, std::int32_t height,
                      const SegmentTable& segments, StartPoint start);
// Appends the string's opening zero, asks for the comment and appends it.
void AppendComment(ByteFile& track);
// Appends the closing bytes, fills in the size, checksum and length, and puts
// the finished file in place of <name>.89s.
void FinishTrackFile(ByteFile& track);
