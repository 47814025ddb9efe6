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
#include "base/track_layout.hpp"
#include "console/questions.hpp"
#include "console/terminal.hpp"
#include "conversion/sequence.hpp"
#include "conversion/track_text.hpp"
#include "inspect/inspect.hpp"
#include "picture/threshold.hpp"
#include "placement/placement.hpp"
#include "trackfile/trackfile.hpp"
#include "window/window.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The converter's usage line, and what it reads now.
constexpr const char* kUsageText = "usage : VT_CONV file\r\n"
                                   "\r\n"
                                   "file is a PNG or BMP picture of the track in two colours, "
                                   "with its extension; vt_conv --help tells more.\r\n";

// --help: on standard output, with plain line ends, as any command-line
// program's; it needs no terminal.
constexpr const char* kHelpText =
    "usage: vt_conv [--threshold[=PERCENT]] [--invert] PICTURE\n"
    "       vt_conv --help | --version\n"
    "Turns a two-colour drawing of a race track (a PNG or BMP picture) into a\n"
    "track for Vantrel, the TI-89 racing game: NAME.89s, a link file to send to\n"
    "the calculator.\n"
    "\n"
    "It asks in the terminal for the track's name (8 characters at most; it names\n"
    "the file too), then shows the picture in a window. There, click with the left\n"
    "button the two ends of each of the four segments, then the car's start\n"
    "position: nine clicks. The fourth segment becomes part of the track, in the\n"
    "marked colour (the colour of the picture's bottom-left pixel). Back in the\n"
    "terminal it asks for the number of laps, the start angle in degrees, and a\n"
    "comment of up to 126 characters for the calculator's VAR-LINK screen.\n"
    "Names and comments take the calculator's own characters; a key for a\n"
    "character the calculator lacks is not taken.\n"
    "\n"
    "In the window (its strip below the picture says which point comes next):\n"
    "  left button                place the next point\n"
    "  Backspace or right button  take back the last point placed\n"
    "  arrow keys                 move the pointer by one picture pixel\n"
    "  close it                   end the run; no track is written\n"
    "A picture shown below twice its size gets a magnifier beside the pointer.\n"
    "When NAME.89s exists and is a sound track of this picture's size, its\n"
    "segments and start are shown faintly as a guide; nothing is taken from it.\n"
    "In the answers:\n"
    "  Backspace     erase the last character\n"
    "  Ctrl-U        erase the line\n"
    "  Ctrl-C        end the run\n"
    "\n"
    "--threshold[=PERCENT] takes a picture of many colours (an anti-aliased drawing)\n"
    "in two: each pixel by its grey level, dark below PERCENT % (0 to 100, default\n"
    "50); the pixels on the bottom-left pixel's side are marked.\n"
    "--invert swaps the two colours: the bottom-left pixel's colour (or side) is\n"
    "cleared and every other pixel marked, for a drawing whose walls are not the\n"
    "bottom-left pixel's colour; the columns that widen the picture stay marked.\n"
    "\n"
    "Exit status: 0 the track was written, or this text or the usage shown;\n"
    "1 no display for the window; 64 a bad option; 65 the picture cannot be\n"
    "converted (a line on standard error says why); 69 no terminal for the\n"
    "questions; 106 an answer is not a number; 255 Ctrl-C, the window closed or\n"
    "the terminal gone; 2 to 5 and 100 to 162 a file could not be read or written\n"
    "(a line on standard error says which and why); 203 not enough memory.\n"
    "\n"
    "vt_build makes the same track without the window and the questions;\n"
    "vt_inspect checks a track.\n";

constexpr const char* kVersionText = "vt_conv " VT_VERSION "\n";

// The four prompts, kept exactly, trailing blanks included.
constexpr std::string_view kNamePrompt = "Name of track (8 char max) : ";
constexpr std::string_view kLapsPrompt = "Number of lap in a race : ";
constexpr std::string_view kStartAnglePrompt = "start angle (deg) = ";
constexpr std::string_view kCommentPrompt = "Comment (appear in var-link's screen) : ";

void WriteUsage() {
    ConsoleWrite(kUsageText);
}

// An unopenable picture shows the usage text, then says why, and ends with the
// failure's code: a failure is never reported as success. A picture that comes
// through a pipe is read whole first.
void OpenPicture(ByteFile& picture, const std::string& path) {
    Outcome opened = OpenForReading(picture, path);
    if (opened.code == 0 && picture.kind == FileKind::Pipe) {
        opened = ReadPipedPicture(picture);
    }
    if (opened.code != 0) {
        WriteUsage();
        ReportLine("cannot open " + Quoted(path) + ": " + ReasonOf(opened));
        EndRun(opened.code);
    }
}

// What the track keeps of a typed name or comment. The line editor takes no
// character that the track refuses, and no more than the track keeps, so
// this never refuses in practice.
TrackTextForms AskTrackText(std::string_view prompt, TrackText kind) {
    TrackTextForms text;
    std::string problem;
    const std::size_t limit = kind == TrackText::Name ? kTrackNameLimit : kTrackCommentLimit;
    if (!StoredTrackText(kind, AskText(prompt, limit), text, problem)) {
        RefuseInput(problem);
    }
    return text;
}

// "vt_conv: " and the picture's file name without its directory.
std::string WindowTitle(const std::string& picturePath) {
    return "vt_conv: " + std::string(FileNameOf(picturePath));
}

// A letter, or a byte of a character beyond ASCII: those are the
// calculator's own characters (the line editor takes no other), its Greek and
// accented letters among them, and they are left to the calculator to judge.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The first byte of a character in UTF-8.
bool StartsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

// A name like this one that the calculator can type: lower case, letters,
// digits and "_" only, a letter first, at most 8 characters.
std::string TypableName(std::string_view name) {
    std::string typable;
    std::size_t characters = 0;
    for (const char c : FileNameOf(name)) {
        const char lower = IsCapital(c) ? static_cast<char>(c - 'A' + 'a') : c;
        const bool kept = IsLetter(lower) || (!typable.empty() && (IsDigit(c) || c == '_'));
        if (kept && StartsCharacter(c)) {
            ++characters;
        }
        if (kept && characters <= kTrackNameLimit) {
            typable += lower;
        }
    }
    return typable.empty() ? "track" : typable;
}

// Why the calculator could not type the name; empty when it could.
std::string UntypableReasons(std::string_view name) {
    std::string reasons;
    const auto add = [&reasons](const char* reason) {
        reasons += (reasons.empty() ? "" : "; ") + std::string(reason);
    };
    const std::size_t nameStart = NameStart(name);
    if (nameStart != 0) {
        add(("its names hold no " + Quoted(name.substr(nameStart - 1, 1))).c_str());
    }
    if (!name.empty() && !IsLetter(name[0])) {
        add("its names begin with a letter");
    }
    if (std::any_of(name.begin(), name.end(), [](char c) {
            return !IsLetter(c) && !IsDigit(c) && c != '_' && !IsPathSeparator(c);
        })) {
        add("its names hold only letters, digits and \"_\"");
    }
    if (std::any_of(name.begin(), name.end(), IsCapital)) {
        add("it keeps its names in lower case");
    }
    return reasons;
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

std::int16_t AskRecordNumber(std::string_view prompt, Location where) {
    std::int16_t value = 0;
    CheckOperation(AskNumber(prompt, value), where);
    return value;
}

// The window's display is reached before the first question, so that no
// answer is asked for a run that could never show its picture.
void RefuseWithoutDisplay() {
    std::string reason;
    int sysError = 0;
    if (CheckWindowDisplay(reason, sysError)) {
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

// What the run has of the track once its nine points are placed: all that
// vt_build needs to make it again, but for the answers not given yet.
struct RemakeCommand {
    std::string program; // vt_build, beside this vt_conv
    std::string picture;
    std::optional<int> threshold;
    bool invert = false;
    std::string name; // as typed, its first 8 characters
    SegmentTable segments{};
    StartPoint start{};
    bool lapsGiven = false;
    bool angleGiven = false;
    bool commentGiven = false;
    std::int16_t laps = 0;
    std::int16_t angle = 0;
    std::string comment; // as typed
};

// vt_build in the folder vt_conv was started from, when it was started by a
// path and vt_build is there; else vt_build as the shell finds it.
std::string BuilderBeside(const std::string& programPath) {
    const std::string program = ProgramFile(programPath);
    const std::size_t folderEnd = NameStart(program);
    if (folderEnd == 0) {
        return "vt_build";
    }
    const std::string beside = program.substr(0, folderEnd) + "vt_build" + kProgramFileSuffix;
    FileKind kind = FileKind::Other;
    return KindAtPath(beside, kind) == 0 && kind == FileKind::Regular ? beside : "vt_build";
}

// The vt_build command that makes the track this run was making; a
// placeholder stands for each answer not given yet.
std::string RemakeLine(const RemakeCommand& c) {
    std::string segments;
    for (const Segment& s : c.segments) {
        segments += (segments.empty() ? "" : "/") + std::to_string(s.x1) + "," +
                    std::to_string(s.y1) + "," + std::to_string(s.x2) + "," + std::to_string(s.y2);
    }
    return "to make this track without clicking again: " + CommandWord(c.program) + " " +
           CommandWord(c.picture) +
           (c.threshold.has_value() ? " " + ThresholdOptionText(*c.threshold) : "") +
           (c.invert ? " --invert" : "") + " --name " + CommandWord(c.name) + " --segments " +
           segments + " --start " + std::to_string(c.start.x) + "," + std::to_string(c.start.y) +
           " --laps " + (c.lapsGiven ? std::to_string(c.laps) : "LAPS") + " --angle " +
           (c.angleGiven ? std::to_string(c.angle) : "DEGREES") + " --comment " +
           (c.commentGiven ? CommandWord(c.comment) : "COMMENT");
}

// Keeps the remaking line where a hang-up can still say it.
void KeepRemakeLine(const RemakeCommand& c) {
    SetHangUpFollowUp(RemakeLine(c));
}

// Laps, start angle and comment, in that order, once the window has closed;
// each answer given is kept for the remaking line at once.
TrackAnswers AskRecordAnswers(RemakeCommand& remake) {
    TrackAnswers answers;
    answers.laps = AskRecordNumber(kLapsPrompt, kAskLapsSite);
    remake.laps = answers.laps;
    remake.lapsGiven = true;
    KeepRemakeLine(remake);
    answers.startAngle = AskRecordNumber(kStartAnglePrompt, kAskStartAngleSite);
    remake.angle = answers.startAngle;
    remake.angleGiven = true;
    KeepRemakeLine(remake);
    const TrackTextForms comment = AskTrackText(kCommentPrompt, TrackText::Comment);
    answers.comment = comment.codes;
    remake.comment = comment.utf8;
    remake.commentGiven = true;
    KeepRemakeLine(remake);
    return answers;
}

} // namespace

bool ReadLastPlacement(const std::string& trackPath, std::int32_t width, std::int32_t height,
                       PlacementGuide& guide) {
    // Only a regular file is opened: opening a FIFO would wait for a writer.
    FileKind kind = FileKind::Other;
    if (KindAtPath(trackPath, kind) != 0 || kind != FileKind::Regular) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::string problem;
    int sysError = 0;
    if (!ReadTrackFile(trackPath, bytes, problem, sysError)) {
        return false;
    }
    // The guide takes nothing from the texts: a name with a folder, as typed, is no fault here.
    const TrackReport last = InspectTrack(bytes, width);
    if (FirstFailureBesideTexts(last) != nullptr || last.height != height ||
        last.widthBytes != width / kPixelsPerWidthByte) {
        return false;
    }
    guide.segments = last.segments;
    guide.start = StartPoint{static_cast<std::int16_t>(StartPixels(last.startX)),
                             static_cast<std::int16_t>(StartPixels(last.startY))};
    return true;
}

ConversionArguments ReadConversionArguments(int argc, char** argv) {
    ConversionArguments arguments;
    arguments.program = argc > 0 ? argv[0] : "vt_conv";
    int next = 1;
    if (argc > next) {
        const std::string_view first = argv[next];
        if (first == "--help" || first == "--version") {
            PutStandardOutput(first == "--help" ? kHelpText + ManualLine("vt_conv") : kVersionText);
            EndRun(kStatusDone);
        }
    }
    const auto refuse = [](const std::string& problem) {
        ReportLine(problem + " (see vt_conv --help)");
        EndRun(kStatusBadOption);
    };
    for (; argc > next; ++next) {
        const std::string_view argument = argv[next];
        if (IsThresholdOption(argument)) {
            std::string problem;
            if (arguments.threshold.has_value()) {
                refuse("--threshold is given twice");
            }
            arguments.threshold = ReadThresholdOption(argument, problem);
            if (!arguments.threshold.has_value()) {
                refuse(problem);
            }
        } else if (argument == "--invert") {
            if (arguments.invert) {
                refuse("--invert is given twice");
            }
            arguments.invert = true;
        } else {
            break;
        }
    }
    if (argc > next) {
        arguments.picture = argv[next];
    }
    return arguments;
}

std::string CalculatorNameNote(std::string_view trackName) {
    const std::string typable = TypableName(trackName);
    if (trackName.empty()) {
        return "note: the track has no name, so the file is \".89s\" and its calculator variable "
               "has no name either, which the calculator cannot type; for a name it can type, "
               "answer " +
               Quoted(typable);
    }
    const std::string reasons = UntypableReasons(trackName);
    if (reasons.empty()) {
        return "";
    }
    const std::string quoted = Quoted(trackName);
    std::string mend = "for a name it can type, answer " + Quoted(typable);
    if (NameStart(trackName) != 0) {
        const std::string directory = FolderOf(std::string(trackName));
        // A folder that is not there yet is made first, or the advice leads nowhere.
        const bool exists = IsDirectoryPath(directory);
        mend = "to put the track in " + Quoted(directory) + " under a name it can type, " +
               (exists ? "run vt_conv in " + Quoted(directory)
                       : "make that folder (it does not exist), run vt_conv in it") +
               " and answer " + Quoted(typable);
    }
    return "note: the track's name " + quoted +
           " is also its calculator variable's name, which the calculator cannot type (" + reasons +
           "); " + mend;
}

void StartConsole() {
    int sysError = 0;
    if (OpenConsole(sysError)) {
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

void RunConversion(const ConversionArguments& arguments) {
    if (!arguments.picture.has_value()) {
        WriteUsage();
        EndRun(kStatusDone);
    }
    const std::string picturePath = *arguments.picture;

    Conversion conversion;
    OpenPicture(conversion.picture, picturePath);
    conversion.threshold = arguments.threshold;
    conversion.invert = arguments.invert;
    RefuseUnconvertiblePicture(conversion);
    conversion.inWindow = true;
    conversion.windowTitle = WindowTitle(picturePath);
    ContinueConversion(conversion); // the picture on the surface, every refusal of it made
    RefuseWithoutDisplay();

    // The variable holds the calculator's characters; the file is named as typed.
    const TrackTextForms name = AskTrackText(kNamePrompt, TrackText::Name);
    conversion.trackName = name.codes;
    conversion.trackPath = TrackFileName(name.utf8);
    conversion.named = true;
    RefuseBrokenNameRule(conversion);
    RefuseNameOfPicture(conversion, picturePath);
    const std::string nameNote = CalculatorNameNote(name.utf8);
    if (!nameNote.empty()) {
        ReportLine(nameNote);
    }

    PlacementGuide guide;
    const bool haveGuide =
        ReadLastPlacement(conversion.trackPath, conversion.width, conversion.height, guide);

    ContinueConversion(conversion); // the picture in the window
    // Loading a large picture takes a while: a break request made meanwhile
    // ends the run before the window shows.
    ActOnBreakRequest();
    PlaceLayout(conversion.width, conversion.height, conversion.segments, conversion.start,
                haveGuide ? &guide : nullptr);
    conversion.placed = true;

    // From here on the user's clicks are never lost: a run that ends without
    // its track says how to make it without clicking again.
    RemakeCommand remake;
    remake.program = BuilderBeside(arguments.program);
    remake.picture = picturePath;
    remake.threshold = arguments.threshold;
    remake.invert = arguments.invert;
    remake.name = name.utf8;
    remake.segments = conversion.segments;
    remake.start = conversion.start;
    KeepRemakeLine(remake);
    try {
        ContinueConversion(conversion); // the stream written, the window closed
        conversion.answers = AskRecordAnswers(remake);
        conversion.answered = true;
        ContinueConversion(conversion); // the record, the comment, the finished track
    } catch (const RunEnded& ended) {
        // A track the format cannot hold would be refused again: no remaking then.
        if (ended.status != kStatusBadInput) {
            ReportLine(RemakeLine(remake));
        }
        throw;
    }
    // On standard error, so that the terminal shows the dialogue alone.
    ReportLine(WrittenTrackSummary(conversion.trackPath, conversion.width, conversion.height));
}
