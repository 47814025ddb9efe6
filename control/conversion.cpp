// Conversion control: checks the argument, runs every stage once in order, and
// holds what passes from one stage to the next.

#include "control/conversion.hpp"

#include "control/console.hpp"
#include "control/failure.hpp"
#include "control/fileio.hpp"
#include "control/run_data.hpp"
#include "control/stages.hpp"
#include "picture/picture.hpp"
#include "placement/placement.hpp"
#include "surface/surface.hpp"
#include "trackfile/trackfile.hpp"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUsageText = "usage : VT_CONV file\r\n"
                                   "\r\n"
                                   "file is 16c BMP format, with extension. The pic must be "
                                   "have only 2 colors.\r\n";

void WriteUsage() {
    ConsoleWrite(kUsageText);
}

// The console must exist before anything else: the usage text and every
// question go to it.
void StartConsole() {
    std::string reason;
    if (!OpenConsole(reason)) {
        ReportLine("needs a terminal for its questions, and this process has none (/dev/tty: " +
                   reason + "): run vt_conv from a terminal window");
        EndRun(kExitNoTerminal);
    }
}

// An unopenable picture shows the usage text, then says why, and ends with the
// failure's code: a failure is never reported as success.
void OpenPicture(ByteFile& picture, const std::string& path) {
    const Outcome opened = OpenForReading(picture, path);
    if (opened.code != 0) {
        WriteUsage();
        ReportLine("cannot open \"" + path + "\": " + std::strerror(opened.sysError));
        EndRun(opened.code);
    }
}

} // namespace

void RunConversion(int argc, char** argv) {
    StartConsole();
    if (argc < 2) {
        WriteUsage();
        EndRun(kExitDone);
    }
    const std::string picturePath = argv[1];

    ByteFile picture;
    OpenPicture(picture, picturePath);
    PictureFormat format;
    CheckPictureCanBeConverted(picture, format);

    const std::string trackName = AskTrackName();

    InitGraph(format.width, format.height, WindowTitle(picturePath));
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    LoadPicture(picture, format, pictureWidth, pictureHeight);
    CheckTrackCanBeStored(pictureWidth, pictureHeight);

    SegmentTable segments;
    StartPoint start;
    PlaceLayout(pictureWidth, pictureHeight, segments, start);

    ByteFile track;
    CreateTrackFile(track, trackName);
    WriteRunStream(track, pictureWidth, pictureHeight);
    CloseGraph();
    WriteContainerHeader(track, trackName);
    WriteTrackRecord(track, pictureWidth, pictureHeight, segments, start);
    AppendComment(track);
    FinishTrackFile(track);
    EndRun(kExitDone);
}
