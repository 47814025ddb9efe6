// SPDX-License-Identifier: GPL-2.0-or-later
// What passes between the stages of one conversion: the picture's and the
// track's files, what is given (the name, the placement, the answers) and
// what the steps make, and the step that comes next.
#pragma once

#include "base/bytefile.hpp"
#include "base/track_geometry.hpp"
#include "picture/picture.hpp"
#include "trackfile/trackfile.hpp"

#include <cstdint>
#include <optional>
#include <string>

// The answers the track record takes besides the placement.
struct TrackAnswers {
    std::int16_t laps = 0;
    std::int16_t startAngle = 0;
    std::string comment;
};

// The step a conversion takes next.
enum class ConversionStep {
    LoadPicture, // the picture onto the surface, the check that its track fits the format,
                 // and the notes on the picture: every refusal of a picture is made by here
    ShowPicture, // the window on the surface, when the surface is shown
    WriteStream, // the fourth segment, the file with its stream, the window closed, the header
    WriteRecord, // the record, the comment, the finished file put in place
    Finished,
};

// Nanoseconds spent in each part of the steps, when asked for.
struct StepTimes {
    std::int64_t loadPicture = 0;     // the surface, LoadPicture and the window
    std::int64_t checkTrackFits = 0;  // the run-length check of the surface
    std::int64_t writeRunStream = 0;  // fourth segment, CreateTrackFile, WriteRunStream, CloseGraph
    std::int64_t writeRecord = 0;     // WriteContainerHeader, WriteTrackRecord, AppendComment
    std::int64_t finishTrackFile = 0; // closing bytes, checksum, the one write, sync, rename
};

struct Conversion {
    // Given before the first step.
    ByteFile picture; // open, its format read and judged
    PictureFormat format;
    // The percent at which the picture's pixels are taken in two by their
    // grey level, when given; else each pixel's value is compared.
    std::optional<int> threshold;
    // The two colours swapped once decided: the bottom-left pixel's is cleared.
    bool invert = false;
    // The picture's file, known once its format is read: the track must not replace it.
    FileIdentity pictureFile;
    bool inWindow = false; // the surface is shown in a window while it is open
    std::string windowTitle;

    // Given when the steps come to them.
    bool named = false;    // the name is given: the picture may be shown
    std::string trackName; // 0 to 8 characters
    std::string trackPath; // where the track file goes; empty for <trackName>.89s
    bool placed = false;
    SegmentTable segments{};
    StartPoint start{};
    bool answered = false;
    TrackAnswers answers;

    // Made by the steps.
    std::int32_t width = 0;
    std::int32_t height = 0;
    TrackFile track;
    ConversionStep next = ConversionStep::LoadPicture;
    StepTimes* times = nullptr; // counted into when set
};
