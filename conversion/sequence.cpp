// SPDX-License-Identifier: GPL-2.0-or-later
// The one conversion sequence, and the refusals that guard it.

#include "conversion/sequence.hpp"

#include "base/escape.hpp"
#include "base/failure.hpp"
#include "base/file_system.hpp"
#include "base/report.hpp"
#include "placement/placement.hpp"
#include "surface/surface.hpp"
#include "trackfile/trackfile.hpp"

#include <chrono>

namespace {

// Clock readings cost tens of nanoseconds; without times nothing is read.
struct StepClock {
    StepTimes* times;
    // Where the part being timed began; it has no meaning while times is null.
    std::chrono::steady_clock::time_point last;
};

StepClock StartClock(StepTimes* times) {
    return StepClock{times, times != nullptr ? std::chrono::steady_clock::now()
                                             : std::chrono::steady_clock::time_point{}};
}

// Adds the time since the last reading to the part named by the member pointer. It adds rather
// than sets, because a part may be counted in several laps: loadPicture gets one from
// LoadPictureStep and one from ShowPictureStep.
void Lap(StepClock& clock, std::int64_t StepTimes::*part) {
    if (clock.times == nullptr) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    clock.times->*part +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - clock.last).count();
    // The same reading ends this part and begins the next, so no time falls between them: readings
    // at 100, 250 and 400 give parts of 150 and 150.
    clock.last = now;
}

// Refuses, before the name question, a picture whose track the file cannot hold.
void RefuseUnstorableTrack(const Surface& surface, const Conversion& c) {
    std::string problem;
    if (!TrackFitsFormat(surface, c.width, c.height, problem)) {
        RefuseInput(Quoted(c.picture.shownName) + " " + problem);
    }
}

// What the user should know of a picture that converts: colours that are
// lost, and columns that are added.
void ReportPictureNotes(const Conversion& c) {
    const std::string name = Quoted(c.picture.shownName);
    if (c.format.coloursInUse > 2) {
        const std::string rule = c.invert ? "becomes the track's cleared colour (--invert), every "
                                            "other colour is marked"
                                          : "becomes the track's marked colour, every other "
                                            "colour is cleared";
        ReportLine("note: " + name + " uses more than two colours: only the colour of its " +
                   "bottom-left pixel " + rule +
                   "; to make a drawing two-coloured first (an anti-aliased one, say), threshold "
                   "it, for instance: convert " +
                   name + " -colorspace Gray -threshold 50% -type bilevel two-colour.png" +
                   kThresholdAdvice);
    }
    // With a width of 157 and a trackWidth of 160 the note tells of 3 columns; when the two are
    // equal there is no note.
    const std::int32_t added = c.format.trackWidth - c.format.width;
    if (added > 0) {
        ReportLine("note: " + name + " is " + std::to_string(c.format.width) +
                   " pixels wide; the calculator keeps whole bytes per row, so the track is " +
                   std::to_string(c.format.trackWidth) + " wide, with " + std::to_string(added) +
                   (added == 1 ? " column" : " columns") +
                   " of the outside colour added on the right");
    }
}

void LoadPictureStep(Run& run, StepClock& clock) {
    Conversion& c = run.conversion;
    InitGraphWithoutWindow(run.surface, c.format.trackWidth, c.format.height);
    LoadPicture(run.surface, run.console, c.picture, c.format, c.width, c.height);
    Lap(clock, &StepTimes::loadPicture);
    // The check reads the filled surface and c.width and c.height, so it must follow LoadPicture.
    // The notes come last, so that a refused picture is not also given notes about its conversion.
    RefuseUnstorableTrack(run.surface, c);
    Lap(clock, &StepTimes::checkTrackFits);
    ReportPictureNotes(c);
}

void ShowPictureStep(Run& run, StepClock& clock) {
    if (run.conversion.inWindow) {
        ShowSurfaceInWindow(run.surface, run.window, run.console, run.conversion.windowTitle);
    }
    Lap(clock, &StepTimes::loadPicture);
}

void WriteStreamStep(Run& run, StepClock& clock) {
    Conversion& c = run.conversion;
    // The stream is made from the surface, so the fourth segment must be drawn before
    // WriteRunStream or the track would lack it.
    DrawFourthSegment(run.surface, c.segments[3]);
    CreateTrackFile(c.track, TrackPathOf(c), c.pictureFile);
    WriteRunStream(run.surface, c.track, c.width, c.height);
    // The stream was the last thing to need the surface: the header, the record and the comment
    // are made from the values in the conversion.
    CloseGraph(run.surface);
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

void RefuseUnconvertiblePicture(Run& run) {
    Conversion& conversion = run.conversion;
    std::string problem;
    if (!ReadPictureHeader(conversion.picture, conversion.format, problem)) {
        RefuseInput(problem);
    }
    // ScanPicture learns of the threshold and the inversion only through the format, so both must
    // be in it before the scan.
    conversion.format.threshold = conversion.threshold;
    conversion.format.invert = conversion.invert;
    if (!ScanPicture(run.console, conversion.picture, conversion.format, problem)) {
        RefuseInput(problem);
    }
    // Taken from the open handle, not from a path, so it identifies the very file being read, even
    // if its name has since been given to another.
    conversion.pictureFile = IdentityOfHandle(conversion.picture.handle);
}

std::string TrackPathOf(const Conversion& conversion) {
    return conversion.trackPath.empty() ? TrackFileName(conversion.trackName)
                                        : conversion.trackPath;
}

// Compares the files' identities, not the spelling of their paths. The answer holds for the name
// and path set at the time of the call, so trackName or trackPath must be given first.
bool TrackWouldReplacePicture(const Conversion& conversion) {
    return SameFile(IdentityAtPath(TrackPathOf(conversion)), conversion.pictureFile);
}

void ContinueConversion(Run& run) {
    Conversion& c = run.conversion;
    // Each call starts a fresh clock, so the time spent waiting for input between two calls is
    // counted in no part.
    StepClock clock = StartClock(c.times);
    // Each step runs once, and leads on to the next unless that one waits for input.
    if (c.next == ConversionStep::LoadPicture) {
        LoadPictureStep(run, clock);
        c.next = ConversionStep::ShowPicture;
    }
    // These are separate tests, not else branches, so one call goes as far as the input allows.
    // With named and placed set but not answered, a call from LoadPicture stops at WriteRecord; a
    // later call with answered set finishes. The step moves on only after its work has returned.
    if (c.next == ConversionStep::ShowPicture && c.named) {
        ShowPictureStep(run, clock);
        c.next = ConversionStep::WriteStream;
    }
    if (c.next == ConversionStep::WriteStream && c.placed) {
        WriteStreamStep(run, clock);
        c.next = ConversionStep::WriteRecord;
    }
    if (c.next == ConversionStep::WriteRecord && c.answered) {
        WriteRecordStep(c, clock);
        c.next = ConversionStep::Finished;
    }
}
