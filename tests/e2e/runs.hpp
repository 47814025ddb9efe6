// SPDX-License-Identifier: GPL-2.0-or-later
// One run of the real program as the end-to-end tests drive it: its private
// working directory, the dialogue's texts, the usual picture and clicks, and
// the steps from the start to the window and through the nine clicks.
#pragma once

#include "tests/e2e/expected_track.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/picture_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

inline constexpr char kNamePrompt[] = "Name of track (8 char max) : ";
inline constexpr char kLapsPrompt[] = "Number of lap in a race : ";
inline constexpr char kAnglePrompt[] = "start angle (deg) = ";
inline constexpr char kCommentPrompt[] = "Comment (appear in var-link's screen) : ";
inline constexpr char kBreakEcho[] = "^C\r\n";
inline constexpr int kClicks = 9;

// Exit statuses of the program.
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusGraphicsFailed = 1;
inline constexpr int kStatusFileNotFound = 2;
inline constexpr int kStatusPathNotFound = 3;
inline constexpr int kStatusTooManyOpenFiles = 4;
inline constexpr int kStatusAccessDenied = 5;
inline constexpr int kStatusBadOption = 64;
inline constexpr int kStatusBadInput = 65;
inline constexpr int kStatusNoTerminal = 69;
inline constexpr int kStatusDiskFull = 101;
inline constexpr int kStatusNotANumber = 106;
inline constexpr int kStatusBreak = 255;

// Standard output is exactly "Runtime error NNN at SSSS:OOOO." and a line end.
testing::AssertionResult IsFailureMessage(const std::string& out, int code);

// A small picture whose top-left pixel is clear: the marked colour is the
// track's (index 9) since the bottom band is track.
IndexPicture SmallPicture();

// Picture pixels to click, nine of them, for runs where the points do not matter.
inline constexpr int kPlainClicks[kClicks][2] = {{12, 12}, {12, 36}, {52, 12}, {52, 36}, {12, 12},
                                                 {52, 12}, {12, 36}, {52, 36}, {30, 20}};

// The positions the program stores for kPlainClicks on a picture of this size.
Layout PlainLayout(int pictureWidth, int pictureHeight);

// One test's run: its working directory, the program and its window.
struct RunState {
    std::string dir;
    Child child;
    ProgramWindow window;
    bool usedPointer = false;
};

std::string PathOf(const RunState& run, const std::string& name);
void WritePicture(const RunState& run, const std::string& name, const IndexPicture& picture);
// What the terminal shows of a typed name: the first 8 characters, and a
// bell for each character the name question does not take beyond them.
std::string NameEcho(const std::string& typedName);

// The program in the run's folder; withDisplay false gives it no X display,
// and SDL's dummy driver in its place.
Launch LaunchWith(const RunState& run, std::vector<std::string> args, bool withDisplay);
// The run as nobody needs to reach and change the directory.
void OpenDirectoryToAll(const RunState& run);

// Starts the program as launched and waits for the name question.
void StartAtNamePrompt(RunState& run, const Launch& launch);
// Starts the program as launched and answers the name question.
void StartAndName(RunState& run, const Launch& launch, const std::string& typedName);
// Starts the program on the picture, with the display, and answers the name question.
void StartAndName(RunState& run, const std::string& pictureName, const std::string& typedName,
                  bool unprivileged = false);
void ShowWindow(RunState& run, const IndexPicture& picture);
// The title names the click that comes next; after the ninth the window goes.
void AwaitNextClick(RunState& run, int clicksDone);
// Clicks kPlainClicks from number `from` (1 to 9) up to and including `to`.
void ClickPlainPoints(RunState& run, int from = 1, int to = kClicks);

// A whole run with the plain clicks: the name, the nine clicks, and the three
// answers typed as given; the run must end with status 0.
void ConvertWithPlainClicks(RunState& run, const std::string& pictureName,
                            const IndexPicture& picture, const std::string& typedName,
                            const std::string& laps, const std::string& angle,
                            const std::string& comment);

// The file is exactly the expected bytes, and libtifiles2 takes it.
void ExpectTrackFile(const RunState& run, const std::string& name,
                     const std::vector<std::uint8_t>& expected);

// The layout as vt_build's --segments and --start take it: "x1,y1,x2,y2/..." and "x,y".
std::string SegmentsOption(const Layout& layout);
std::string StartOption(const Layout& layout);

// Every entry below the directory, hidden ones included, as relative paths.
std::set<std::string> TreeEntries(const std::string& dir);

// What shows that a file was left alone: its bytes, and the same file (inode),
// mode and modification time.
struct FileSnapshot {
    bool exists = false;
    std::vector<std::uint8_t> bytes;
    ino_t inode = 0;
    mode_t mode = 0;
    timespec modified{};
};

FileSnapshot TakeSnapshot(const std::string& path);
void ExpectUnchanged(const FileSnapshot& before, const std::string& path);

// A run in a fresh private directory, removed afterwards whatever its permissions.
struct Run : testing::Test {
    RunState run;
    void SetUp() override;
    void TearDown() override;
};

// Runs that show the window; they need an X display.
struct WindowRun : Run {
    void SetUp() override;
};
