// The stages of control/conversion.cpp in the same order and with the same
// checks. Only the console (descriptors given by the caller, not /dev/tty) and
// the window (headless, its pointer events scripted) differ.

#include "bench/scripted_conversion.hpp"

#include "control/console.hpp"
#include "control/failure.hpp"
#include "control/fileio.hpp"
#include "control/run_data.hpp"
#include "control/stages.hpp"
#include "picture/picture.hpp"
#include "placement/placement.hpp"
#include "surface/surface.hpp"
#include "surface/window_script.hpp"
#include "trackfile/trackfile.hpp"

#include <chrono>
#include <cstring>

namespace {

// Clock readings cost tens of nanoseconds; without times nothing is read.
struct StageClock {
    StageTimes* times;
    std::chrono::steady_clock::time_point last;
};

void Lap(StageClock& clock, std::int64_t StageTimes::*stage) {
    if (clock.times == nullptr) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    clock.times->*stage +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - clock.last).count();
    clock.last = now;
}

} // namespace

void UseScriptedConsole(int readFd, int writeFd) {
    OpenConsoleOn(readFd, writeFd);
}

void RunScriptedConversion(const std::string& picturePath, const BenchClicks& clicks,
                           StageTimes* times) {
    StageClock clock{times, std::chrono::steady_clock::now()};
    ScriptWindowEvents(ClickEvents(clicks));

    ByteFile picture;
    const Outcome opened = OpenForReading(picture, picturePath);
    if (opened.code != 0) {
        ReportLine("cannot open \"" + picturePath + "\": " + std::strerror(opened.sysError));
        EndRun(opened.code);
    }
    PictureFormat format;
    CheckPictureCanBeConverted(picture, format);
    Lap(clock, &StageTimes::checkPicture);

    const std::string trackName = AskTrackName();
    Lap(clock, &StageTimes::askName);

    InitGraph(format.width, format.height, WindowTitle(picturePath));
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    LoadPicture(picture, format, pictureWidth, pictureHeight);
    Lap(clock, &StageTimes::loadPicture);
    CheckTrackCanBeStored(pictureWidth, pictureHeight);
    Lap(clock, &StageTimes::checkTrackFits);

    SegmentTable segments;
    StartPoint start;
    PlaceLayout(pictureWidth, pictureHeight, segments, start);
    Lap(clock, &StageTimes::placeLayout);

    ByteFile track;
    CreateTrackFile(track, trackName);
    WriteRunStream(track, pictureWidth, pictureHeight);
    CloseGraph();
    Lap(clock, &StageTimes::writeRunStream);
    WriteContainerHeader(track, trackName);
    WriteTrackRecord(track, pictureWidth, pictureHeight, segments, start);
    AppendComment(track);
    Lap(clock, &StageTimes::writeRecord);
    FinishTrackFile(track);
    Lap(clock, &StageTimes::finishTrackFile);
}
