// The conversion as vt_conv runs it, stage for stage, with the console given
// on descriptors instead of /dev/tty and the window headless: what the
// benchmarks time.
#pragma once

#include "bench/bench_track.hpp"

#include <cstdint>
#include <string>

// Nanoseconds spent in each stage of one conversion.
struct StageTimes {
    std::int64_t checkPicture = 0; // open, header check, colour count
    std::int64_t askName = 0;
    std::int64_t loadPicture = 0; // InitGraph and LoadPicture
    std::int64_t checkTrackFits = 0;
    std::int64_t placeLayout = 0;     // the scripted clicks and the fourth segment's line
    std::int64_t writeRunStream = 0;  // CreateTrackFile, WriteRunStream, CloseGraph
    std::int64_t writeRecord = 0;     // WriteContainerHeader, WriteTrackRecord, AppendComment
    std::int64_t finishTrackFile = 0; // closing bytes, read-back checksum, sync, rename
};

// Uses readFd for the answers and writeFd for prompts and echo, as a console.
void UseScriptedConsole(int readFd, int writeFd);

// One whole conversion of the picture into kBenchTrackFile in the current
// directory, the clicks played by the headless window and the answers read
// from the console. Any failure ends the process as it ends vt_conv.
void RunScriptedConversion(const std::string& picturePath, const BenchClicks& clicks,
                           StageTimes* times);
