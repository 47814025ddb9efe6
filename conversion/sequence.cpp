// SPDX-License-Identifier: GPL-2.0-or-later
// The one conversion sequence, and the refusals that guard it.

#include "conversion/sequence.hpp"

#include "base/failure.hpp"
#include "placement/placement.hpp"
#include "surface/surface.hpp"
#include "trackfile/trackfile.hpp"

#include <chrono>

namespace {

// Clock readings cost tens of nanoseconds; without times nothing is read.
struct StepClock {
    StepTimes* times;
    std::chrono::steady_clock::time_point last;
};

StepClock StartClock(StepTimes* times) {
    return StepClock{times, times != nullptr ? std::chrono::steady_clock::now()
                                             : std::chrono::steady_clock::time_point{}};
}

void Lap(StepClock& clock, std::int64_t StepTimes::*part) {
    if (clock.times == nullptr) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    clock.times->*part +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - clock.last).count();
    clock.last = now;
}

// Refuses, before the placement, a picture whose track the file cannot hold.
void RefuseUnstorableTrack(std::int32_t width, std::int32_t height) {
    std::string problem;
    if (!TrackFitsFormat(width, height, problem)) {
        RefuseInput(problem);
    }
}

void LoadPictureStep(Conversion& c, StepClock& clock) {
    if (c.inWindow) {
        InitGraph(c.format.width, c.format.height, c.windowTitle);
    } else {
        InitGraphWithoutWindow(c.format.width, c.format.height);
    }
    LoadPicture(c.picture, c.format, c.width, c.height);
    Lap(clock, &StepTimes::loadPicture);
    RefuseUnstorableTrack(c.width, c.height);
    Lap(clock, &StepTimes::checkTrackFits);
}

void WriteStreamStep(Conversion& c, StepClock& clock) {
    DrawFourthSegment(c.segments[3]);
    CreateTrackFile(c.track, c.trackPath.empty() ? TrackFileName(c.trackName) : c.trackPath);
    WriteRunStream(c.track, c.width, c.height);
    CloseGraph();
    Lap(clock, &StepTimes::writeRunStream);
    WriteContainerHeader(c.track, c.trackName);
    Lap(clock, &StepTimes::writeRecord);
}

void WriteRecordStep(Conversion& c, StepClock& clock) {
    WriteTrackRecord(c.track, c.width, c.height, c.segments, c.start, c.answers.laps,
                     c.answers.startAngle);
    AppendComment(c.track, c.answers.comment);
    Lap(clock, &StepTimes::writeRecord);
    FinishTrackFile(c.track);
    Lap(clock, &StepTimes::finishTrackFile);
}

} // namespace

void RefuseUnconvertiblePicture(Conversion& conversion) {
    std::string problem;
    if (!ReadPictureFormat(conversion.picture, conversion.format, problem)) {
        RefuseInput(problem);
    }
    if (conversion.format.coloursInUse > 2) {
        ReportLine("\"" + conversion.picture.shownName +
                   "\" uses more than two colours: only the colour of its bottom-left pixel "
                   "becomes the track's marked colour, every other colour is cleared");
    }
}

void ContinueConversion(Conversion& c) {
    StepClock clock = StartClock(c.times);
    // Each step runs once, and leads on to the next unless that one waits for input.
    if (c.next == ConversionStep::LoadPicture) {
        LoadPictureStep(c, clock);
        c.next = ConversionStep::WriteStream;
    }
    if (c.next == ConversionStep::WriteStream && c.placed) {
        WriteStreamStep(c, clock);
        c.next = ConversionStep::WriteRecord;
    }
    if (c.next == ConversionStep::WriteRecord && c.answered) {
        WriteRecordStep(c, clock);
        c.next = ConversionStep::Finished;
    }
}
