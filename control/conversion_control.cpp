// SPDX-License-Identifier: GPL-2.0-or-later
// Conversion control: checks the argument, then runs the conversion once,
// clicking the placement in the window and asking the questions at their
// moments: the name before the window, the rest once it has closed.

#include "control/conversion_control.hpp"

#include "base/escape.hpp"
#include "base/failure.hpp"
#include "base/failure_sites.hpp"
#include "base/file_system.hpp"
#include "base/paths.hpp"
#include "base/report.hpp"
#include "base/run_exit.hpp"
#include "console/questions.hpp"
#include "console/terminal.hpp"
#include "control/calculator_name.hpp"
#include "control/last_placement.hpp"
#include "control/remake_line.hpp"
#include "conversion/sequence.hpp"
#include "conversion/track_text.hpp"
#include "inspect/inspect.hpp"
#include "placement/placement.hpp"
#include "trackfile/trackfile.hpp"
#include "window/window.hpp"

#include <cerrno>
#include <string>
#include <string_view>

namespace {

// The four prompts, kept exactly, trailing blanks included.
constexpr std::string_view kNamePrompt = "Name of track (8 char max) : ";
constexpr std::string_view kLapsPrompt = "Number of lap in a race : ";
constexpr std::string_view kStartAnglePrompt = "start angle (deg) = ";
constexpr std::string_view kCommentPrompt = "Comment (appear in var-link's screen) : ";

// What the track keeps of a typed name or comment. The line editor takes no
// character that the track refuses, and no more than the track keeps, so
// this never refuses in practice.
TrackTextForms AskTrackText(Console& console, std::string_view prompt, TrackText kind) {
    TrackTextForms text;
    std::string problem;
    const std::size_t limit = kind == TrackText::Name ? kTrackNameLimit : kTrackCommentLimit;
    if (!StoredTrackText(kind, AskText(console, prompt, limit), text, problem)) {
        RefuseInput(problem);
    }
    return text;
}

// "vt_conv: " and the picture's file name without its directory.
std::string WindowTitle(const std::string& picturePath) {
    return "vt_conv: " + std::string(FileNameOf(picturePath));
}

// A name whose file the system would refuse or change is refused by the
// rule it breaks, before anything is shown or written.
void RefuseBrokenNameRule(const Conversion& conversion) {
    const NameRule broken = BrokenNameRule(conversion.trackPath);
    if (!broken.words.empty()) {
        ReportLine("cannot create " + Quoted(conversion.trackPath) + ": " + broken.words +
                   ": answer another name");
        EndRun(broken.status);
    }
}

// A name whose file is the picture itself would lose the drawing: refused
// before anything is shown or written, as a track that may not be replaced is.
void RefuseNameOfPicture(const Conversion& conversion, const std::string& picturePath) {
    if (TrackWouldReplacePicture(conversion)) {
        ReportLine("the track " + Quoted(conversion.trackPath) +
                   " would be written over the picture " + Quoted(picturePath) +
                   " itself: answer another name");
        EndRun(kStatusAccessDenied);
    }
}

// The window's display is reached before the first question, so that no
// answer is asked for a run that could never show its picture.
void RefuseWithoutDisplay(Window& window) {
    std::string reason;
    int sysError = 0;
    if (CheckWindowDisplay(window, reason, sysError)) {
        return;
    }
    if (sysError != 0) {
        Outcome failed;
        failed.code = CodeForSystemError(sysError, "");
        failed.sysError = sysError;
        failed.action = "open the picture's window";
        StopWithError(failed, kOpenWindowSite);
    }
    ReportLine("cannot open the picture's window: " + reason +
               ": run vt_conv in a graphical session, or over ssh -X, or make the track with "
               "vt_build");
    EndRun(kStatusGraphicsFailed);
}

std::int16_t AskRecordNumber(Console& console, std::string_view prompt, Location where) {
    std::int16_t value = 0;
    CheckOperation(AskNumber(console, prompt, value), where);
    return value;
}

// Keeps the remaking line where a hang-up can still say it.
void KeepRemakeLine(const RemakeCommand& c) {
    SetHangUpFollowUp(RemakeLine(c));
}

// The stages, in the order the user meets them.

// The picture named on the command line, opened and read, or the usage text:
// an unopenable picture shows the usage text, then says why, and ends with
// the failure's code, for a failure is never reported as success. A picture
// that comes through a pipe is read whole first.
void OpenThePicture(Run& run, const ConversionArguments& arguments) {
    if (!arguments.picture.has_value()) {
        ConsoleWrite(run.console, kUsageText);
        EndRun(kStatusDone);
    }
    const std::string& path = *arguments.picture;
    Conversion& conversion = run.conversion;
    Outcome opened = OpenForReading(conversion.picture, path);
    if (opened.code == 0 && conversion.picture.kind == FileKind::Pipe) {
        opened = ReadPipedPicture(run.console, conversion.picture);
    }
    if (opened.code != 0) {
        ConsoleWrite(run.console, kUsageText);
        ReportLine("cannot open " + Quoted(path) + ": " + ReasonOf(opened));
        EndRun(opened.code);
    }
    conversion.threshold = arguments.threshold;
    conversion.invert = arguments.invert;
    RefuseUnconvertiblePicture(run);
    conversion.inWindow = true;
    conversion.windowTitle = WindowTitle(path);
}

// The surface started and the picture loaded onto it, before the name is
// asked, so that a picture that cannot be converted is refused before any
// question; then the display the window needs.
void LoadThePicture(Run& run) {
    ContinueConversion(run);
    RefuseWithoutDisplay(run.window);
}

// The track's name, which also names the file; refused by the rules of file
// names and when the file would be the picture itself.
TrackTextForms AskTheName(Run& run, const std::string& picturePath) {
    Conversion& conversion = run.conversion;
    // The variable holds the calculator's characters; the file is named as typed.
    const TrackTextForms name = AskTrackText(run.console, kNamePrompt, TrackText::Name);
    conversion.trackName = name.codes;
    conversion.trackPath = TrackFileName(name.utf8);
    conversion.named = true;
    RefuseBrokenNameRule(conversion);
    RefuseNameOfPicture(conversion, picturePath);
    const std::string nameNote = CalculatorNameNote(name.utf8);
    if (!nameNote.empty()) {
        ReportLine(nameNote);
    }
    return name;
}

// The picture shown in its window and the nine points clicked there, the
// track the run would replace shown as a guide.
void PlaceTheLayout(Run& run) {
    Conversion& conversion = run.conversion;
    PlacementGuide guide;
    const bool haveGuide =
        ReadLastPlacement(conversion.trackPath, conversion.width, conversion.height, guide);
    ContinueConversion(run); // the picture in the window
    // Loading a large picture takes a while: a break request made meanwhile
    // ends the run before the window shows.
    ActOnBreakRequest(run.console);
    PlaceLayout(run.pointer, run.window, run.console, conversion.width, conversion.height,
                conversion.segments, conversion.start, haveGuide ? &guide : nullptr);
    conversion.placed = true;
}

// What the run has of the track once its nine points are placed, for
// vt_build to make it again.
RemakeCommand RemakeCommandOf(const Run& run, const ConversionArguments& arguments,
                              const TrackTextForms& name) {
    RemakeCommand remake;
    remake.program = BuilderBeside(arguments.program);
    remake.picture = *arguments.picture;
    remake.threshold = arguments.threshold;
    remake.invert = arguments.invert;
    remake.name = name.utf8;
    remake.segments = run.conversion.segments;
    remake.start = run.conversion.start;
    return remake;
}

// Laps, start angle and comment, in that order, once the window has closed;
// each answer given is kept for the remaking line at once.
void AskTheAnswers(Run& run, RemakeCommand& remake) {
    TrackAnswers& answers = run.conversion.answers;
    answers.laps = AskRecordNumber(run.console, kLapsPrompt, kAskLapsSite);
    remake.laps = answers.laps;
    remake.lapsGiven = true;
    KeepRemakeLine(remake);
    answers.startAngle = AskRecordNumber(run.console, kStartAnglePrompt, kAskStartAngleSite);
    remake.angle = answers.startAngle;
    remake.angleGiven = true;
    KeepRemakeLine(remake);
    const TrackTextForms comment = AskTrackText(run.console, kCommentPrompt, TrackText::Comment);
    answers.comment = comment.codes;
    remake.comment = comment.utf8;
    remake.commentGiven = true;
    KeepRemakeLine(remake);
    run.conversion.answered = true;
}

// The fourth segment drawn into the picture, the track file created and the
// stream written from the surface, the surface closed (its window goes) and
// the file's header written.
void WriteTheStream(Run& run) {
    ContinueConversion(run);
}

// The record with the answers, the comment and the finished file in place.
void FinishTheTrack(Run& run) {
    ContinueConversion(run);
}

} // namespace

void StartConsole(Console& console) {
    int sysError = 0;
    if (OpenConsole(console, sysError)) {
        return;
    }
    // A terminal that is there but cannot be opened is a failure of its own.
    if (sysError == EMFILE || sysError == ENFILE) {
        Outcome failed;
        failed.code = CodeForSystemError(sysError, kTerminalName);
        failed.sysError = sysError;
        failed.action = "open the terminal";
        failed.subject = kTerminalName;
        StopWithError(failed, kOpenTerminalSite);
    }
    ReportLine("needs a terminal for its questions, and this process has none (" +
               std::string(kTerminalName) + ": " + SystemErrorText(sysError) +
               "): run vt_conv from a terminal window");
    EndRun(kStatusNoTerminal);
}

void RunConversion(Run& run, const ConversionArguments& arguments) {
    OpenThePicture(run, arguments);
    LoadThePicture(run);
    const TrackTextForms name = AskTheName(run, *arguments.picture);
    PlaceTheLayout(run);
    // From here on the user's clicks are never lost: a run that ends without
    // its track says how to make it without clicking again.
    RemakeCommand remake = RemakeCommandOf(run, arguments, name);
    KeepRemakeLine(remake);
    try {
        WriteTheStream(run);
        AskTheAnswers(run, remake);
        FinishTheTrack(run);
    } catch (const RunEnded& ended) {
        // A track the format cannot hold would be refused again: no remaking then.
        if (ended.status != kStatusBadInput) {
            ReportLine(RemakeLine(remake));
        }
        throw;
    }
    // On standard error, so that the terminal shows the dialogue alone.
    ReportLine(
        WrittenTrackSummary(run.conversion.trackPath, run.conversion.width, run.conversion.height));
}
