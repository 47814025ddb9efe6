// SPDX-License-Identifier: GPL-2.0-or-later
// The fault matrix: the real program driven into every fault a user can meet,
// each time over an existing, sound track file of the same name. Every row
// checks what the user is told and the exit status, that the old track comes
// through byte for byte, and that nothing temporary or partial is left behind.

#include "tests/e2e/expected_track.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/picture_fixture.hpp"
#include "tests/e2e/runs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kPictureName[] = "track.bmp";
constexpr char kLapsAnswer[] = "3";
constexpr char kAngleAnswer[] = "90";
constexpr std::int16_t kLaps = 3;
constexpr std::int16_t kStartAngle = 90;
// Forty characters: a file-size limit can then fall inside the comment.
constexpr char kComment[] = "Forty characters of comment, to the end.";

// Track file bytes before the RunStream, and behind the comment (the string's
// closing zero and tag, then the checksum).
constexpr std::size_t kRunStreamAt = 146;
constexpr std::size_t kBytesBehindComment = 4;

// A hang-up must end the program at once, without spinning on a dead terminal.
constexpr int kHangUpExitMs = 2000;
constexpr double kHangUpCpuSeconds = 0.5;

// Clicks made before a fault that strikes in the middle of the placement.
constexpr int kClicksBeforeFault = 3;

constexpr int kStatusKilledBySigterm = 128 + SIGTERM;
constexpr int kStatusKilledBySigquit = 128 + SIGQUIT;
constexpr int kStatusKilledBySigkill = 128 + SIGKILL;

// Where in the run the test acts, in the order the run goes.
enum class Stage {
    NamePrompt,
    Placement,      // after the first clicks, with the window shown
    AfterPlacement, // all nine clicks made; the program goes on by itself
    LapsPrompt,
    AnglePrompt,
    CommentPrompt,
    AfterComment, // every answer given; the program goes on by itself
};

// What the test does at that stage.
enum class Act {
    Nothing,  // the program runs into a fault set up beforehand, or succeeds
    Answer,   // types the row's answer and Enter at the prompt
    CtrlCKey, // types the row's answer (a partly typed line), then Ctrl-C
    Sigint,   // types the row's answer, then sends SIGINT
    Sigterm,
    Sighup,
    Sigquit,
    Sigkill,
    Signal, // sends the row's signal
    HangUp, // closes the pseudo-terminal's master side
    CloseWindow,
    DisconnectDisplay, // the X server drops the program's connection, as when it ends
    DestroyWindow,     // another X client destroys the program's window
};

// How the output's place, and the program's start, are prepared before the run.
enum class Setup {
    OldTrack,         // a sound <name>.89s
    SignalsBlocked,   // that, and the program started with SIGINT, SIGTERM, SIGHUP and
                      // SIGQUIT blocked, as a parent may leave them
    StreamLimit,      // that, and a file-size limit that falls inside the RunStream
    CommentLimit,     // that, and a file-size limit that falls inside the comment
    MissingDirectory, // the name leads into a directory that does not exist; the old
                      // track of that name lies in the working directory
    LockedDirectory,  // the old track, writable, in a directory the run (as nobody) may not write
    ReadOnlyTrack,    // the old track with mode 0444; the run as root all the same
    ReadOnlyTrackForUser, // the same, the run as nobody
    DirectoryOfName,      // <name>.89s is a directory, with an old track inside
    PictureOfName,        // <name>.89s is the picture itself, a second name of its file
};

// vt_conv in its terminal and window, or vt_build with the same picture,
// placement and answers as options, without either.
enum class Program { Converter, Builder };

struct FaultRow {
    std::string description;
    std::string typedName; // typed at the name prompt; the track's name is its first 8 characters
    Setup setup;
    Stage stage;
    Act act;
    std::string answer; // typed at the row's prompt, for Act::Answer, CtrlCKey and Sigint
    int status;
    int runtimeError;      // NNN of "Runtime error NNN at ..." on standard output; 0 for none
    std::string errorText; // all of standard error
    Program program = Program::Converter;
    int signal = 0; // for Act::Signal
};

constexpr char kWindowClosedLine[] =
    "vt_conv: the picture's window was closed: no track file was written\n";
constexpr char kWindowLostLine[] =
    "vt_conv: the picture's window was lost: no track file was written\n";
constexpr char kHangUpLine[] = "vt_conv: the terminal went away: no track file was written\n";

// The note after the name question for a name with a directory, whose "/"
// goes into the calculator variable's name.
#define NAME_NOTE(directory, name)                                                                 \
    "vt_conv: note: the track's name \"" directory "/" name "\" is also its calculator "           \
    "variable's name, which the calculator cannot type (its names hold no \"/\"); to put the "     \
    "track in \"" directory "\" under a name it can type, run vt_conv in \"" directory             \
    "\" and answer \"" name "\"\n"

// The same note for a directory that does not exist.
#define NAME_NOTE_MISSING(directory, name)                                                         \
    "vt_conv: note: the track's name \"" directory "/" name "\" is also its calculator "           \
    "variable's name, which the calculator cannot type (its names hold no \"/\"); to put the "     \
    "track in \"" directory "\" under a name it can type, make that folder (it does not exist), "  \
    "run vt_conv in it and answer \"" name "\"\n"

// What vt_build says where vt_conv says this: the same lines under its own
// name, less the note on the name, which follows only the name question.
std::string BuilderErrorText(const std::string& converterText) {
    const std::string nameNote = "vt_conv: note: the track's name ";
    std::string text;
    std::size_t at = 0;
    while (at < converterText.size()) {
        const std::size_t end = converterText.find('\n', at);
        const std::string line = converterText.substr(at, end - at + 1);
        at = end == std::string::npos ? converterText.size() : end + 1;
        if (line.rfind(nameNote, 0) != 0) {
            text += "vt_build" + line.substr(std::string("vt_conv").size());
        }
    }
    return text;
}

// What the program says when its X display is gone, as named in DISPLAY.
std::string DisplayLostLine() {
    const char* display = std::getenv("DISPLAY");
    return std::string("vt_conv: lost the connection to the X display \"") +
           (display != nullptr ? display : "") + "\": no track file was written\n";
}

std::string TrackName(const FaultRow& row) {
    return row.typedName.substr(0, 8);
}

// ---- The rows ----

// The prompts at which the run waits for the user, with a partly typed answer
// that a break request must discard.
struct PromptStage {
    const char* name;
    Stage stage;
    const char* partlyTyped;
};
const PromptStage kPromptStages[] = {
    {"NamePrompt", Stage::NamePrompt, "fa"},
    {"LapsPrompt", Stage::LapsPrompt, "1"},
    {"AnglePrompt", Stage::AnglePrompt, "9"},
    {"CommentPrompt", Stage::CommentPrompt, "part"},
};

// What ends the run from outside, and what the user sees of it at any moment.
struct Ending {
    const char* name;
    Act act;
    int status;
    bool atPlacementToo; // also acted out while the window is shown
    const char* errorText;
};
const Ending kEndings[] = {
    {"CtrlC", Act::CtrlCKey, kStatusBreak, true, ""},
    {"Sigint", Act::Sigint, kStatusBreak, true, ""},
    {"Sigterm", Act::Sigterm, kStatusKilledBySigterm, true, ""},
    {"Sighup", Act::Sighup, kStatusBreak, true, kHangUpLine},
    {"HangUp", Act::HangUp, kStatusBreak, true, kHangUpLine},
    {"Sigquit", Act::Sigquit, kStatusKilledBySigquit, false, ""},
};

// The other signals whose default is to end the process, those of a fault
// among them: each ends the run by itself after the clean-up, as the shell sees.
struct OtherSignal {
    const char* name;
    int number;
};
const OtherSignal kOtherSignals[] = {
    {"Sigusr1", SIGUSR1}, {"Sigusr2", SIGUSR2}, {"Sigalrm", SIGALRM}, {"Sigvtalrm", SIGVTALRM},
    {"Sigprof", SIGPROF}, {"Sigxcpu", SIGXCPU}, {"Sigsegv", SIGSEGV}, {"Sigbus", SIGBUS},
    {"Sigfpe", SIGFPE},   {"Sigill", SIGILL},   {"Sigabrt", SIGABRT}, {"Sigrtmin", SIGRTMIN},
};

// Words that are not numbers, at either number question.
const char* const kNotNumbers[][2] = {
    {"Letters", "abc"},
    {"DigitsThenLetters", "12abc"},
    {"LoneDollar", "$"},
    {"OutOfRange", "2147483648"},
};

std::string NotANumberLine(const std::string& answer) {
    return "vt_conv: cannot take as a number the answer \"" + answer +
           "\": write a whole number, such as 3, -90 or $5A\n";
}

std::vector<FaultRow> FaultRows() {
    // Faults of the output file, which both programs meet alike.
    const std::vector<FaultRow> fileRows = {
        // The disk fills up.
        {"DiskFullInTheStream", "fault", Setup::StreamLimit, Stage::AfterPlacement, Act::Nothing,
         "", kStatusDiskFull, kStatusDiskFull,
         "vt_conv: cannot write \"fault.89s\": File too large\n"},
        {"DiskFullInTheComment", "fault", Setup::CommentLimit, Stage::AfterComment, Act::Nothing,
         "", kStatusDiskFull, kStatusDiskFull,
         "vt_conv: cannot write \"fault.89s\": File too large\n"},
        // The output cannot be created; the name typed is cut to 8 characters first.
        {"OutputDirectoryMissing", "nodir/oval", Setup::MissingDirectory, Stage::AfterPlacement,
         Act::Nothing, "", kStatusPathNotFound, kStatusPathNotFound,
         NAME_NOTE_MISSING("nodir",
                           "ov") "vt_conv: cannot create \"nodir/ov.89s\": No such file or "
                                 "directory\n"},
        {"OutputDirectoryNotWritable", "ro/fault", Setup::LockedDirectory, Stage::AfterPlacement,
         Act::Nothing, "", kStatusAccessDenied, kStatusAccessDenied,
         NAME_NOTE("ro", "fault") "vt_conv: cannot create \"ro/fault.89s\": Permission denied\n"},
        {"ExistingReadOnlyFile", "fault", Setup::ReadOnlyTrack, Stage::AfterPlacement, Act::Nothing,
         "", kStatusAccessDenied, kStatusAccessDenied,
         "vt_conv: cannot create \"fault.89s\": Permission denied\n"},
        {"ExistingReadOnlyFileForUser", "fault", Setup::ReadOnlyTrackForUser, Stage::AfterPlacement,
         Act::Nothing, "", kStatusAccessDenied, kStatusAccessDenied,
         "vt_conv: cannot create \"fault.89s\": Permission denied\n"},
        {"ExistingDirectoryOfThatName", "fault", Setup::DirectoryOfName, Stage::AfterPlacement,
         Act::Nothing, "", kStatusAccessDenied, kStatusAccessDenied,
         "vt_conv: cannot create \"fault.89s\": Is a directory\n"},
        // A sound run replaces the old track whole, in one step.
        {"SuccessOverOldTrack", "fault", Setup::OldTrack, Stage::AfterComment, Act::Nothing, "",
         kStatusDone, 0, ""},
        {"SuccessOverOldTrackInSubdirectory", "t/fault", Setup::OldTrack, Stage::AfterComment,
         Act::Nothing, "", kStatusDone, 0, NAME_NOTE("t", "fault")},
    };
    std::vector<FaultRow> rows = {
        // A name whose file is the picture: refused before the window, the drawing kept.
        {"NameOfThePicture", "fault", Setup::PictureOfName, Stage::NamePrompt, Act::Answer, "fault",
         kStatusAccessDenied, 0,
         "vt_conv: the track \"fault.89s\" would be written over the picture \"track.bmp\" "
         "itself: answer another name\n"},
        {"BuilderNameOfThePicture", "fault", Setup::PictureOfName, Stage::NamePrompt, Act::Nothing,
         "", kStatusBadOption, 0,
         "vt_build: the track would be written over the picture \"track.bmp\" itself: give "
         "another -o or --name (see vt_build --help)\n",
         Program::Builder},
    };
    for (const FaultRow& row : fileRows) {
        rows.push_back(row);
        FaultRow built = row;
        built.description = "Builder" + row.description;
        built.program = Program::Builder;
        built.errorText = BuilderErrorText(row.errorText);
        rows.push_back(built);
    }
    rows.insert(
        rows.end(),
        {
            // The window closed.
            {"WindowClosedDuringPlacement", "fault", Setup::OldTrack, Stage::Placement,
             Act::CloseWindow, "", kStatusBreak, 0, kWindowClosedLine},
            // The display goes away under the window.
            {"DisplayLostDuringPlacement", "fault", Setup::OldTrack, Stage::Placement,
             Act::DisconnectDisplay, "", kStatusBreak, 0, DisplayLostLine()},
            {"WindowDestroyedDuringPlacement", "fault", Setup::OldTrack, Stage::Placement,
             Act::DestroyWindow, "", kStatusBreak, 0, kWindowLostLine},
            // Killed outright while the temporary file exists; the next run checks the rest.
            {"SigkillAtLapsPromptThenNextRun", "fault", Setup::OldTrack, Stage::LapsPrompt,
             Act::Sigkill, "", kStatusKilledBySigkill, 0, ""},
            // Signals the parent left blocked are taken all the same.
            {"HangUpDuringPlacementSignalsBlocked", "fault", Setup::SignalsBlocked,
             Stage::Placement, Act::HangUp, "", kStatusBreak, 0, kHangUpLine},
            {"SigtermDuringPlacementSignalsBlocked", "fault", Setup::SignalsBlocked,
             Stage::Placement, Act::Sigterm, "", kStatusKilledBySigterm, 0, ""},
            {"SigintAtLapsPromptSignalsBlocked", "fault", Setup::SignalsBlocked, Stage::LapsPrompt,
             Act::Sigint, "", kStatusBreak, 0, ""},
        });
    // Answers that are not numbers, at both number questions.
    for (const auto& [question, stage] :
         {std::pair{"Laps", Stage::LapsPrompt}, std::pair{"Angle", Stage::AnglePrompt}}) {
        for (const auto& [what, word] : kNotNumbers) {
            rows.push_back({std::string(question) + what, "fault", Setup::OldTrack, stage,
                            Act::Answer, word, kStatusNotANumber, kStatusNotANumber,
                            NotANumberLine(word)});
        }
    }
    // Every ending at every question, and while the window is shown.
    for (const Ending& ending : kEndings) {
        const bool typesFirst = ending.act == Act::CtrlCKey || ending.act == Act::Sigint;
        for (const PromptStage& prompt : kPromptStages) {
            rows.push_back({std::string(ending.name) + "At" + prompt.name, "fault", Setup::OldTrack,
                            prompt.stage, ending.act, typesFirst ? prompt.partlyTyped : "",
                            ending.status, 0, ending.errorText});
        }
        if (ending.atPlacementToo) {
            rows.push_back({std::string(ending.name) + "DuringPlacement", "fault", Setup::OldTrack,
                            Stage::Placement, ending.act, "", ending.status, 0, ending.errorText});
        }
    }
    // Each other signal while the window is shown, and at the laps question,
    // when the unfinished track file exists.
    for (const OtherSignal& other : kOtherSignals) {
        for (const auto& [where, stage] : {std::pair{"DuringPlacement", Stage::Placement},
                                           std::pair{"AtLapsPrompt", Stage::LapsPrompt}}) {
            FaultRow row{std::string(other.name) + where,
                         "fault",
                         Setup::OldTrack,
                         stage,
                         Act::Signal,
                         "",
                         128 + other.number,
                         0,
                         ""};
            row.signal = other.number;
            rows.push_back(row);
        }
    }
    return rows;
}

// Failure reports name the row, not its bytes.
void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.description;
}

std::string TrackFileName(const FaultRow& row) {
    return TrackName(row) + ".89s";
}

std::string DirectoryPart(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash);
}

// Where the old track lies, relative to the working directory.
std::string OldTrackName(const FaultRow& row) {
    switch (row.setup) {
    case Setup::MissingDirectory:
        return fs::path(TrackFileName(row)).filename().string();
    case Setup::DirectoryOfName:
        return TrackFileName(row) + "/inside.89s";
    default:
        return TrackFileName(row);
    }
}

// The picture the old track was made from: another size and other shapes, so
// that its file differs from the new one everywhere that counts.
IndexPicture OldPicture() {
    IndexPicture picture = BlankPicture(96, 40, 0);
    FillRect(picture, 16, 4, 64, 28, 15);
    FillRect(picture, 20, 8, 56, 20, 0);
    return picture;
}

std::vector<std::uint8_t> OldTrackBytes(const std::string& trackName) {
    const IndexPicture picture = OldPicture();
    Answers answers;
    answers.trackName = trackName;
    answers.laps = 7;
    answers.startAngle = -45;
    answers.comment = "the track from before";
    return ExpectedTrackFile(picture, PlainLayout(picture.width, picture.height), answers);
}

std::vector<std::uint8_t> NewTrackBytes(const IndexPicture& picture, const std::string& trackName) {
    Answers answers;
    answers.trackName = trackName;
    answers.laps = kLaps;
    answers.startAngle = kStartAngle;
    answers.comment = kComment;
    return ExpectedTrackFile(picture, PlainLayout(picture.width, picture.height), answers);
}

std::size_t StreamLength(const std::vector<std::uint8_t>& newTrack) {
    return newTrack.size() - kRunStreamAt - 1 - (sizeof kComment - 1) - kBytesBehindComment;
}

// Bytes of the comment that fit under the limit of the comment's row.
constexpr std::size_t kCommentBytesStored = 10;

// The file-size limit of the row: half-way into the RunStream, or inside the
// comment (whose 40 bytes, with the string's end and checksum, then cannot
// all be stored).
std::uint64_t FileSizeLimit(const FaultRow& row, const std::vector<std::uint8_t>& newTrack) {
    const std::size_t stream = StreamLength(newTrack);
    if (row.setup == Setup::StreamLimit) {
        return kRunStreamAt + stream / 2;
    }
    if (row.setup == Setup::CommentLimit) {
        return kRunStreamAt + stream + 1 + kCommentBytesStored;
    }
    return 0;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes, fs::perms mode) {
    ASSERT_TRUE(WriteBytes(path, bytes)) << path;
    fs::permissions(path, mode, fs::perm_options::replace);
}

constexpr fs::perms kReadWriteAll = fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::group_write |
                                    fs::perms::others_read | fs::perms::others_write;
constexpr fs::perms kReadAll =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kOwnerWritesAllRead = kReadAll | fs::perms::owner_write;
constexpr fs::perms kEnterAndReadAll =
    kReadAll | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// vt_conv with the display, its answers to come on the terminal; or vt_build
// with none, given the plain clicks' positions and the same answers.
Launch LaunchFor(const FaultRow& row, const RunState& run, const IndexPicture& picture) {
    if (row.program == Program::Converter) {
        return LaunchWith(run, {kPictureName}, true);
    }
    const Layout layout = PlainLayout(picture.width, picture.height);
    Launch launch =
        LaunchWith(run,
                   {kPictureName, "--name", row.typedName, "--segments", SegmentsOption(layout),
                    "--start", StartOption(layout), "--laps", kLapsAnswer, "--angle", kAngleAnswer,
                    "--comment", kComment, "--quiet"},
                   false);
    launch.program = BuilderPath();
    return launch;
}

// Puts the old track (or what stands in its place) where the row wants it,
// and sets the launch up for the row's fault.
void PrepareOutput(const FaultRow& row, const RunState& run,
                   const std::vector<std::uint8_t>& newTrack, Launch& launch) {
    const std::string old = PathOf(run, OldTrackName(row));
    const std::vector<std::uint8_t> oldBytes = OldTrackBytes(TrackName(row));
    const std::string directory = DirectoryPart(OldTrackName(row));
    if (!directory.empty()) {
        fs::create_directories(PathOf(run, directory));
    }
    switch (row.setup) {
    case Setup::OldTrack:
    case Setup::SignalsBlocked:
    case Setup::StreamLimit:
    case Setup::CommentLimit:
    case Setup::MissingDirectory:
    case Setup::DirectoryOfName:
        ASSERT_NO_FATAL_FAILURE(WriteFile(old, oldBytes, kOwnerWritesAllRead));
        break;
    case Setup::ReadOnlyTrack:
        ASSERT_NO_FATAL_FAILURE(WriteFile(old, oldBytes, kReadAll));
        break;
    case Setup::PictureOfName:
        fs::create_hard_link(PathOf(run, kPictureName), old);
        break;
    case Setup::ReadOnlyTrackForUser:
        ASSERT_NO_FATAL_FAILURE(WriteFile(old, oldBytes, kReadAll));
        OpenDirectoryToAll(run);
        launch.unprivileged = true;
        break;
    case Setup::LockedDirectory:
        // The file itself may be written by anyone: only the directory refuses.
        ASSERT_NO_FATAL_FAILURE(WriteFile(old, oldBytes, kReadWriteAll));
        fs::permissions(PathOf(run, directory), kEnterAndReadAll, fs::perm_options::replace);
        OpenDirectoryToAll(run);
        launch.unprivileged = true;
        break;
    }
    launch.fileSizeLimit = FileSizeLimit(row, newTrack);
    launch.withoutCoreFile = row.act == Act::Sigquit || row.act == Act::Signal;
    if (row.setup == Setup::SignalsBlocked) {
        launch.blockedSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    }
}

// A reader that keeps opening and reading the track file during the whole run,
// as another program of the user's might.
struct TrackReading {
    std::string path;
    std::vector<std::uint8_t> oldBytes;
    std::vector<std::uint8_t> newBytes;
    int oldSeen = 0;
    int newSeen = 0;
    std::atomic<bool> oldSeenOnce{false}; // for the start of the run, which waits for it
    int missing = 0;                      // the name did not open
    int other = 0;                        // content that is neither track whole
    std::vector<std::uint8_t> firstOther;
};

void ReadTrackUntilStopped(std::stop_token stop, TrackReading& reading) {
    for (;;) {
        // One last read after the stop, so that the finished state is seen.
        const bool last = stop.stop_requested();
        std::vector<std::uint8_t> bytes;
        if (!ReadBytes(reading.path, bytes)) {
            ++reading.missing;
        } else if (bytes == reading.oldBytes) {
            ++reading.oldSeen;
            reading.oldSeenOnce.store(true);
        } else if (bytes == reading.newBytes) {
            ++reading.newSeen;
        } else if (reading.other++ == 0) {
            reading.firstOther = bytes;
        }
        if (last) {
            return;
        }
    }
}

void ExpectOnlyWholeTracksRead(const TrackReading& reading) {
    EXPECT_EQ(reading.missing, 0) << "the track file was missing at " << reading.missing
                                  << " of the reads";
    EXPECT_EQ(reading.other, 0) << reading.other
                                << " reads found neither track whole; the first, against the "
                                   "new track: "
                                << DescribeMismatch(reading.newBytes, reading.firstOther);
    EXPECT_GT(reading.oldSeen, 0) << "the reader never saw the old track";
    EXPECT_GT(reading.newSeen, 0) << "the reader never saw the new track";
}

// The last text the terminal shows when the test acts at the stage.
std::string ShownBeforeActing(const FaultRow& row) {
    switch (row.stage) {
    case Stage::NamePrompt:
        return kNamePrompt;
    case Stage::Placement:
    case Stage::AfterPlacement:
        return NameEcho(row.typedName) + "\r\n";
    case Stage::LapsPrompt:
        return kLapsPrompt;
    case Stage::AnglePrompt:
        return kAnglePrompt;
    case Stage::CommentPrompt:
        return kCommentPrompt;
    case Stage::AfterComment:
        return std::string(kCommentPrompt) + kComment + "\r\n";
    }
    return "";
}

bool IsBreak(Act act) {
    return act == Act::CtrlCKey || act == Act::Sigint;
}

// How the terminal's transcript ends. A break request during the placement is
// acted on once the laps question has been written.
std::string ExpectedTerminalEnd(const FaultRow& row) {
    if (IsBreak(row.act)) {
        return (row.stage == Stage::Placement ? std::string(kLapsPrompt)
                                              : ShownBeforeActing(row) + row.answer) +
               kBreakEcho;
    }
    if (row.act == Act::Answer) {
        return ShownBeforeActing(row) + row.answer + "\r\n";
    }
    return ShownBeforeActing(row);
}

void AwaitPrompt(RunState& run, const char* prompt) {
    ASSERT_TRUE(ExpectTerminal(run.child, prompt));
}

// Answers every stage before the row's one, as a user would.
void DriveToStage(const FaultRow& row, RunState& run, const Launch& launch,
                  const IndexPicture& picture) {
    if (row.program == Program::Builder) {
        run.child = StartWithoutTerminal(launch); // it runs to its end by itself
        return;
    }
    if (row.stage == Stage::NamePrompt) {
        ASSERT_NO_FATAL_FAILURE(StartAtNamePrompt(run, launch));
        return;
    }
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, launch, row.typedName));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
    if (row.stage == Stage::Placement) {
        ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run, 1, kClicksBeforeFault));
        return;
    }
    ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run));
    if (row.stage == Stage::AfterPlacement) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(AwaitPrompt(run, kLapsPrompt));
    if (row.stage == Stage::LapsPrompt) {
        return;
    }
    TypeKeys(run.child, std::string(kLapsAnswer) + "\r");
    ASSERT_NO_FATAL_FAILURE(AwaitPrompt(run, kAnglePrompt));
    if (row.stage == Stage::AnglePrompt) {
        return;
    }
    TypeKeys(run.child, std::string(kAngleAnswer) + "\r");
    ASSERT_NO_FATAL_FAILURE(AwaitPrompt(run, kCommentPrompt));
    if (row.stage == Stage::CommentPrompt) {
        return;
    }
    TypeKeys(run.child, std::string(kComment) + "\r");
}

void ActOnRun(const FaultRow& row, RunState& run) {
    switch (row.act) {
    case Act::Nothing:
        break;
    case Act::Answer:
        TypeKeys(run.child, row.answer + "\r");
        break;
    case Act::CtrlCKey:
    case Act::Sigint:
        // The break must find the typed keys echoed: a Ctrl-C among keys still
        // unread discards them, as a break request discards pending input.
        TypeKeys(run.child, row.answer);
        ASSERT_TRUE(ExpectTerminal(run.child, row.answer));
        if (row.act == Act::CtrlCKey) {
            TypeKeys(run.child, "\x03");
        } else {
            SendSignal(run.child, SIGINT);
        }
        break;
    case Act::Sigterm:
        SendSignal(run.child, SIGTERM);
        break;
    case Act::Sighup:
        SendSignal(run.child, SIGHUP);
        break;
    case Act::Sigquit:
        SendSignal(run.child, SIGQUIT);
        break;
    case Act::Sigkill:
        SendSignal(run.child, SIGKILL);
        break;
    case Act::Signal:
        SendSignal(run.child, row.signal);
        break;
    case Act::HangUp:
        HangUpTerminal(run.child);
        break;
    case Act::CloseWindow:
        ASSERT_TRUE(AskWindowToClose(run.window));
        break;
    case Act::DisconnectDisplay:
        ASSERT_TRUE(DisconnectWindowClient(run.window));
        break;
    case Act::DestroyWindow:
        ASSERT_TRUE(DestroyProgramWindow(run.window));
        break;
    }
    // A break request made while the window is shown waits for the laps
    // question: the placement must go on to its end.
    if (row.stage == Stage::Placement && IsBreak(row.act)) {
        ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run, kClicksBeforeFault + 1, kClicks));
        ASSERT_NO_FATAL_FAILURE(AwaitPrompt(run, kLapsPrompt));
    }
}

void WaitForTheEnd(const FaultRow& row, RunState& run) {
    if (row.act != Act::HangUp) {
        ASSERT_TRUE(WaitForExit(run.child));
        return;
    }
    const double cpuBefore = CpuSecondsSoFar(run.child);
    ASSERT_TRUE(WaitForExit(run.child, kHangUpExitMs));
    ASSERT_GE(cpuBefore, 0);
    EXPECT_LT(run.child.cpuSeconds - cpuBefore, kHangUpCpuSeconds)
        << "CPU seconds used after the hang-up";
}

// Whether vt_conv ends the row with the line that remakes its track: after the
// nine clicks, when the run ends without the track (but for a track the
// format cannot hold, and for the signals that end it at once).
bool EndsWithRemakeLine(const FaultRow& row) {
    // A break while the window is up is acted on at the laps question, after the clicks.
    const bool afterClicks =
        row.stage != Stage::NamePrompt &&
        (row.stage != Stage::Placement || row.act == Act::CtrlCKey || row.act == Act::Sigint);
    const bool endedByItself = row.act != Act::Sigkill && row.act != Act::Sigterm &&
                               row.act != Act::Sigquit && row.act != Act::Signal &&
                               row.act != Act::CloseWindow && row.act != Act::DisconnectDisplay &&
                               row.act != Act::DestroyWindow;
    return row.program == Program::Converter && afterClicks && endedByItself &&
           row.status != kStatusDone && row.status != kStatusBadInput;
}

// The line, with the answers given before the row's ending and placeholders
// for the others, as an independent reading of what the user typed.
std::string RemakeLine(const FaultRow& row, const IndexPicture& picture) {
    const Layout layout = PlainLayout(picture.width, picture.height);
    const bool lapsGiven = row.stage == Stage::AnglePrompt || row.stage == Stage::CommentPrompt ||
                           row.stage == Stage::AfterComment;
    const bool angleGiven = row.stage == Stage::CommentPrompt || row.stage == Stage::AfterComment;
    const bool commentGiven = row.stage == Stage::AfterComment;
    // A run as nobody runs a copy of vt_conv, beside which no vt_build lies.
    const bool copied = geteuid() == 0 && (row.setup == Setup::LockedDirectory ||
                                           row.setup == Setup::ReadOnlyTrackForUser);
    return "vt_conv: to make this track without clicking again: " +
           (copied ? std::string("vt_build") : BuilderPath()) + " " + kPictureName + " --name " +
           TrackName(row) + " --segments " + SegmentsOption(layout) + " --start " +
           StartOption(layout) + " --laps " + (lapsGiven ? kLapsAnswer : "LAPS") + " --angle " +
           (angleGiven ? kAngleAnswer : "DEGREES") + " --comment " +
           (commentGiven ? "'" + std::string(kComment) + "'" : "COMMENT") + "\n";
}

// The remaking line, run as printed with the missing answers filled in as the
// row's run had them, makes the track the whole run would have made.
void ExpectRemakeLineMakesTheTrack(const FaultRow& row, RunState& run,
                                   const std::vector<std::uint8_t>& newTrack) {
    const std::string prefix = "vt_conv: to make this track without clicking again: ";
    const std::size_t at = run.child.err.rfind(prefix);
    ASSERT_NE(at, std::string::npos) << run.child.err;
    std::string command = run.child.err.substr(at + prefix.size());
    command.erase(command.find('\n'));
    for (const auto& [placeholder, answer] :
         {std::pair<std::string, std::string>{"LAPS", kLapsAnswer},
          {"DEGREES", kAngleAnswer},
          {"COMMENT", "'" + std::string(kComment) + "'"}}) {
        const std::size_t place = command.find(" " + placeholder);
        if (place != std::string::npos) {
            command.replace(place + 1, placeholder.size(), answer);
        }
    }
    std::error_code ignored;
    fs::remove(PathOf(run, TrackFileName(row)), ignored);
    Launch launch = LaunchWith(run, {"-c", command + " --quiet"}, false);
    launch.program = "/bin/sh";
    Child remade = StartWithoutTerminal(launch);
    ASSERT_TRUE(WaitForExit(remade));
    EXPECT_EQ(remade.exitStatus, kStatusDone) << command << "\n" << DescribeChild(remade);
    ExpectTrackFile(run, TrackFileName(row), newTrack);
}

// What the user is told: the exit status, standard output and error, the
// terminal's last text, and a terminal put back as it was.
void ExpectReport(const FaultRow& row, const Child& child, const IndexPicture& picture,
                  const std::vector<std::uint8_t>& newTrack) {
    EXPECT_EQ(child.exitStatus, row.status) << DescribeChild(child);
    if (row.runtimeError != 0) {
        EXPECT_TRUE(IsFailureMessage(child.out, row.runtimeError));
    } else {
        EXPECT_EQ(Escaped(child.out), "");
    }
    // vt_conv says what it wrote, after any note (vt_build runs here with --quiet).
    std::string errorText = row.errorText;
    if (row.status == kStatusDone && row.program != Program::Builder) {
        errorText +=
            WrittenLine("vt_conv", TrackFileName(row), picture, newTrack, sizeof kComment - 1);
    }
    if (EndsWithRemakeLine(row)) {
        errorText += RemakeLine(row, picture);
    }
    EXPECT_EQ(Escaped(child.err), Escaped(errorText));
    if (row.program == Program::Builder) {
        return; // it has no terminal
    }
    if (row.act == Act::HangUp) {
        return; // the terminal is gone: nothing more shows, and there is nothing to restore
    }
    const std::string end = ExpectedTerminalEnd(row);
    EXPECT_TRUE(child.terminal.size() >= end.size() &&
                child.terminal.compare(child.terminal.size() - end.size(), end.size(), end) == 0)
        << "the terminal does not end with \"" << Escaped(end) << "\"\n"
        << DescribeChild(child);
    if (row.act == Act::Sigkill) {
        return; // a killed program cannot put the terminal back
    }
    constexpr unsigned long kLineModes = ICANON | ECHO | ISIG;
    EXPECT_TRUE(child.terminalModesKnown &&
                (child.terminalLocalModesAtEnd & kLineModes) == kLineModes)
        << "the terminal was left in raw mode (local modes " << std::hex
        << child.terminalLocalModesAtEnd << ")";
}

// The one entry the killed run may leave: its hidden temporary file beside the output.
std::string LeftoverOfKilledRun(const FaultRow& row, const std::set<std::string>& before,
                                const std::set<std::string>& after) {
    std::vector<std::string> added;
    for (const std::string& name : after) {
        if (before.count(name) == 0) {
            added.push_back(name);
        }
    }
    const std::regex temporary("\\." + TrackName(row) + "\\.89s\\.[A-Za-z0-9]{6}");
    if (added.size() != 1 || !std::regex_match(added[0], temporary)) {
        ADD_FAILURE() << "the killed run left " << added.size()
                      << " new entries; only its own temporary file is acceptable";
        return "";
    }
    return added[0];
}

// After the kill, a sound run of the same name succeeds and is not disturbed
// by what the killed run left; it leaves that alone too.
void ExpectNextRunSucceeds(const FaultRow& row, RunState& run, const IndexPicture& picture,
                           const std::vector<std::uint8_t>& newTrack,
                           const std::set<std::string>& before) {
    const std::string leftover = LeftoverOfKilledRun(row, before, TreeEntries(run.dir));
    ASSERT_FALSE(leftover.empty());
    const FileSnapshot leftoverBefore = TakeSnapshot(PathOf(run, leftover));

    StopChild(run.child);
    FaultRow soundRun = row;
    soundRun.stage = Stage::AfterComment;
    soundRun.act = Act::Nothing;
    ASSERT_NO_FATAL_FAILURE(
        DriveToStage(soundRun, run, LaunchWith(run, {kPictureName}, true), picture));
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusDone) << DescribeChild(run.child);
    ExpectTrackFile(run, TrackFileName(row), newTrack);

    std::set<std::string> expected = before;
    expected.insert(leftover);
    EXPECT_EQ(TreeEntries(run.dir), expected);
    ExpectUnchanged(leftoverBefore, PathOf(run, leftover));
}

// vt_conv's rows reach the X display (its window, or its check of the display
// before the name question); vt_build's, all named Builder..., reach none.
struct FaultMatrix : WindowRun, testing::WithParamInterface<FaultRow> {
    void SetUp() override {
        if (GetParam().program == Program::Builder) {
            Run::SetUp();
        } else {
            WindowRun::SetUp();
        }
    }
};

TEST_P(FaultMatrix, TellsWhatHappenedAndLosesNothing) {
    const FaultRow& row = GetParam();
    const IndexPicture picture = SmallPicture();
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, kPictureName, picture));
    fs::permissions(PathOf(run, kPictureName), kOwnerWritesAllRead, fs::perm_options::replace);
    const std::vector<std::uint8_t> newTrack = NewTrackBytes(picture, TrackName(row));
    Launch launch = LaunchFor(row, run, picture);
    ASSERT_NO_FATAL_FAILURE(PrepareOutput(row, run, newTrack, launch));
    const FileSnapshot old = TakeSnapshot(PathOf(run, OldTrackName(row)));
    ASSERT_TRUE(old.exists);
    const std::set<std::string> before = TreeEntries(run.dir);

    const bool succeeds = row.status == kStatusDone;
    TrackReading reading;
    reading.path = PathOf(run, TrackFileName(row));
    reading.oldBytes = old.bytes;
    reading.newBytes = newTrack;
    std::jthread reader;
    if (succeeds) {
        reader = std::jthread(ReadTrackUntilStopped, std::ref(reading));
        // The run starts once the reader has read the old track: a run without
        // window or questions may be over before a busy machine lets it in.
        for (int waited = 0; !reading.oldSeenOnce.load() && waited < kExitTimeoutMs; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(reading.oldSeenOnce.load()) << "the reader never read the old track";
    }

    ASSERT_NO_FATAL_FAILURE(DriveToStage(row, run, launch, picture));
    ASSERT_NO_FATAL_FAILURE(ActOnRun(row, run));
    ASSERT_NO_FATAL_FAILURE(WaitForTheEnd(row, run));
    ExpectReport(row, run.child, picture, newTrack);

    if (succeeds) {
        reader.request_stop();
        reader.join();
        ExpectOnlyWholeTracksRead(reading);
        ExpectTrackFile(run, TrackFileName(row), newTrack);
        EXPECT_EQ(TreeEntries(run.dir), before);
        return;
    }
    ExpectUnchanged(old, PathOf(run, OldTrackName(row)));
    if (row.act == Act::Sigkill) {
        ExpectNextRunSucceeds(row, run, picture, newTrack, before);
        return;
    }
    EXPECT_EQ(TreeEntries(run.dir), before);
    if (EndsWithRemakeLine(row) && row.setup == Setup::OldTrack) {
        ExpectRemakeLineMakesTheTrack(row, run, newTrack);
    }
}

INSTANTIATE_TEST_SUITE_P(E2e, FaultMatrix, testing::ValuesIn(FaultRows()),
                         [](const auto& info) { return std::string(info.param.description); });

// ---- Starts the track cannot keep ----

// The track keeps the start times 64 in 16 bits: a start at x 1024 or more
// would be stored as another place. vt_build refuses one given; vt_conv's
// window does not take the click, and the next good one is taken exactly.
// The picture is wide enough to show such starts at its own size.
constexpr int kWidePictureWidth = 1112;
constexpr int kWidePictureHeight = 48;

struct StartRow {
    std::string description;
    Program program;
    Point refused; // the start refused first (vt_conv's click, vt_build's --start); x -1 for none
    Point start;   // the start the track then gets
    int status;
    std::string errorText;
};

void PrintTo(const StartRow& row, std::ostream* out) {
    *out << row.description;
}

const std::string kStartBeyondTrack =
    "is beyond what a track holds: it keeps the start in 1/64 pixels in 16 bits, so x and y run "
    "from 0 to 1023";

const StartRow kStartRows[] = {
    {"BuilderStartPastTheTrack",
     Program::Builder,
     {-1, 0},
     {1100, 40},
     kStatusBadOption,
     "vt_build: --start 1100,40: the start (1100, 40) " + kStartBeyondTrack +
         " (see vt_build --help)\n"},
    {"BuilderStartAtTheFirstPlaceBeyond",
     Program::Builder,
     {-1, 0},
     {1024, 0},
     kStatusBadOption,
     "vt_build: --start 1024,0: the start (1024, 0) " + kStartBeyondTrack +
         " (see vt_build --help)\n"},
    {"BuilderStartAt1016", Program::Builder, {-1, 0}, {1016, 40}, kStatusDone, ""},
    {"ConverterStartClickedPastTheTrack",
     Program::Converter,
     {1100, 40},
     {1016, 40},
     kStatusDone,
     ""},
    {"ConverterStartAtTheLimit", Program::Converter, {-1, 0}, {1023, 33}, kStatusDone, ""},
};

struct StartLimit : WindowRun, testing::WithParamInterface<StartRow> {};

TEST_P(StartLimit, NoStartIsStoredAsAnotherPlace) {
    const StartRow& row = GetParam();
    IndexPicture picture = BlankPicture(kWidePictureWidth, kWidePictureHeight, 0);
    FillRect(picture, 4, 4, kWidePictureWidth - 8, kWidePictureHeight - 8, 15);
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, kPictureName, picture));
    const std::string name = "start";
    const std::string trackFile = name + ".89s";
    ASSERT_TRUE(WriteBytes(PathOf(run, trackFile), OldTrackBytes(name)));
    const FileSnapshot old = TakeSnapshot(PathOf(run, trackFile));
    const std::set<std::string> before = TreeEntries(run.dir);

    Layout layout = PlainLayout(picture.width, picture.height);
    layout.start = row.start;
    if (row.program == Program::Builder) {
        Launch launch =
            LaunchWith(run,
                       {kPictureName, "--name", name, "--segments", SegmentsOption(layout),
                        "--start", StartOption(layout), "--laps", kLapsAnswer, "--angle",
                        kAngleAnswer, "--comment", kComment, "--quiet"},
                       false);
        launch.program = BuilderPath();
        run.child = StartWithoutTerminal(launch);
    } else {
        ASSERT_NO_FATAL_FAILURE(StartAndName(run, kPictureName, name));
        ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
        ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run, 1, kClicks - 1));
        if (row.refused.x >= 0) {
            // The click is not counted: the title says so and still asks for the start.
            ASSERT_TRUE(ClickAt(run.window, row.refused.x + 4, row.refused.y + 4));
            ASSERT_TRUE(WaitForTitle(run.window, "click 9 of 9: start position (the last one "
                                                 "was not taken)"))
                << DescribeChild(run.child);
        }
        ASSERT_TRUE(ClickAt(run.window, row.start.x + 4, row.start.y + 4));
        ASSERT_TRUE(ExpectTerminal(run.child, kLapsPrompt));
        TypeKeys(run.child, std::string(kLapsAnswer) + "\r");
        ASSERT_TRUE(ExpectTerminal(run.child, kAnglePrompt));
        TypeKeys(run.child, std::string(kAngleAnswer) + "\r");
        ASSERT_TRUE(ExpectTerminal(run.child, kCommentPrompt));
        TypeKeys(run.child, std::string(kComment) + "\r");
    }
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, row.status) << DescribeChild(run.child);
    EXPECT_EQ(Escaped(run.child.out), "");
    if (row.status != kStatusDone) {
        EXPECT_EQ(Escaped(run.child.err), Escaped(row.errorText));
        ExpectUnchanged(old, PathOf(run, trackFile));
        EXPECT_EQ(TreeEntries(run.dir), before);
        return;
    }
    Answers answers;
    answers.trackName = name;
    answers.laps = kLaps;
    answers.startAngle = kStartAngle;
    answers.comment = kComment;
    const std::vector<std::uint8_t> expected = ExpectedTrackFile(picture, layout, answers);
    ExpectTrackFile(run, trackFile, expected);
    // The start kept exactly: its pixels times 64, high byte first, at offset 108.
    ASSERT_GT(expected.size(), 111u);
    EXPECT_EQ(expected[108] << 8 | expected[109], row.start.x * 64);
    EXPECT_EQ(TreeEntries(run.dir), before);
}

INSTANTIATE_TEST_SUITE_P(E2e, StartLimit, testing::ValuesIn(kStartRows),
                         [](const auto& info) { return std::string(info.param.description); });

} // namespace
