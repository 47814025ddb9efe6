// SPDX-License-Identifier: GPL-2.0-or-later
// Conversion control: checks the argument, then runs the conversion once,
// clicking the placement in the window and asking the questions at their
// moments: the name before the window, the rest once it has closed.

#include "control/conversion_control.hpp"

#include "base/failure.hpp"
#include "base/run_exit.hpp"
#include "console/console.hpp"
#include "conversion/sequence.hpp"
#include "conversion/track_text.hpp"
#include "placement/placement.hpp"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Kept exactly as the converter has always worded it, grammar included.
constexpr const char* kUsageText = "usage : VT_CONV file\r\n"
                                   "\r\n"
                                   "file is 16c BMP format, with extension. The pic must be "
                                   "have only 2 colors.\r\n";

// The four prompts, kept exactly, trailing blanks included.
constexpr std::string_view kNamePrompt = "Name of track (8 char max) : ";
constexpr std::string_view kLapsPrompt = "Number of lap in a race : ";
constexpr std::string_view kStartAnglePrompt = "start angle (deg) = ";
constexpr std::string_view kCommentPrompt = "Comment (appear in var-link's screen) : ";

// The questions that fill the track record carry the record's locations.
constexpr Location kAskLapsSite = At(kRecordSites, 0x000A);
constexpr Location kAskStartAngleSite = At(kRecordSites, 0x000E);

void WriteUsage() {
    ConsoleWrite(kUsageText);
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

// What the track keeps of a typed name or comment. The line editor takes no
// character that the track refuses, so this never refuses in practice.
std::string AskTrackText(std::string_view prompt, TrackText kind) {
    std::string stored;
    std::string problem;
    if (!StoredTrackText(kind, AskText(prompt), stored, problem)) {
        RefuseInput(problem);
    }
    return stored;
}

// "vt_conv: " and the picture's file name without its directory.
std::string WindowTitle(const std::string& picturePath) {
    const std::size_t slash = picturePath.find_last_of('/');
    return "vt_conv: " + (slash == std::string::npos ? picturePath : picturePath.substr(slash + 1));
}

std::int16_t AskRecordNumber(std::string_view prompt, Location where) {
    std::int16_t value = 0;
    CheckOperation(AskNumber(prompt, value), where);
    return value;
}

// Laps, start angle and comment, in that order, once the window has closed.
TrackAnswers AskRecordAnswers() {
    TrackAnswers answers;
    answers.laps = AskRecordNumber(kLapsPrompt, kAskLapsSite);
    answers.startAngle = AskRecordNumber(kStartAnglePrompt, kAskStartAngleSite);
    answers.comment = AskTrackText(kCommentPrompt, TrackText::Comment);
    return answers;
}

} // namespace

void StartConsole() {
    std::string reason;
    if (!OpenConsole(reason)) {
        ReportLine("needs a terminal for its questions, and this process has none (/dev/tty: " +
                   reason + "): run vt_conv from a terminal window");
        EndRun(kExitNoTerminal);
    }
}

void RunConversion(int argc, char** argv) {
    if (argc < 2) {
        WriteUsage();
        EndRun(kExitDone);
    }
    const std::string picturePath = argv[1];

    Conversion conversion;
    OpenPicture(conversion.picture, picturePath);
    RefuseUnconvertiblePicture(conversion);
    conversion.trackName = AskTrackText(kNamePrompt, TrackText::Name);
    conversion.inWindow = true;
    conversion.windowTitle = WindowTitle(picturePath);

    ContinueConversion(conversion); // the picture in the window
    PlaceLayout(conversion.width, conversion.height, conversion.segments, conversion.start);
    conversion.placed = true;

    ContinueConversion(conversion); // the stream written, the window closed
    conversion.answers = AskRecordAnswers();
    conversion.answered = true;

    ContinueConversion(conversion); // the record, the comment, the finished track
    EndRun(kExitDone);
}
