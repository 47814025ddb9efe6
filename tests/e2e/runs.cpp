// SPDX-License-Identifier: GPL-2.0-or-later
// The steps of a run that several end-to-end test files share.

#include "tests/e2e/runs.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Drives the program under test through a run the way a user would: starts it in a terminal,
// answers its questions, clicks in its window, then compares the files it left with what was
// expected. RunState carries the run from step to step: its folder, its child process and the
// window found for it. The order is fixed, since the name is typed before the window is looked
// for, and the window must be found before a click. Steps that use ASSERT return only from
// themselves on failure, so callers wrap them in ASSERT_NO_FATAL_FAILURE to stop as well.
testing::AssertionResult IsFailureMessage(const std::string& out, int code) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", code);
    // regex_match must cover the whole output, so anything printed before or after the message
    // fails. The code is padded to three digits: 5 is looked for as "005".
    const std::regex form(std::string(prefix) + "[0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
    if (std::regex_match(out, form)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "standard output \"" << Escaped(out)
                                       << "\" is not the failure message of code " << code;
}

IndexPicture SmallPicture() {
    constexpr std::uint8_t kGreen = 2;
    constexpr std::uint8_t kBlue = 9;
    IndexPicture picture = BlankPicture(64, 48, kGreen);
    FillRect(picture, 8, 8, 48, 24, kBlue);
    // Painted over the blue block, this leaves a blue frame two pixels thick: the block covers
    // columns 8 to 55, the green inside it columns 10 to 53. The order of the fills matters.
    FillRect(picture, 10, 10, 44, 20, kGreen);
    FillRect(picture, 0, 40, 64, 8, kBlue);
    return picture;
}

Layout PlainLayout(int pictureWidth, int pictureHeight) {
    Layout layout;
    for (int click = 1; click <= kClicks; ++click) {
        // Clicks count from 1 and pair up into segment ends: click 1 is segments[0][0], click 2
        // segments[0][1], click 3 segments[1][0]. The last click is the start point.
        Point& stored =
            click == kClicks ? layout.start : layout.segments[(click - 1) / 2][(click - 1) % 2];
        stored = StoredPoint(kPlainClicks[click - 1][0], kPlainClicks[click - 1][1], pictureWidth,
                             pictureHeight);
    }
    return layout;
}

std::string PathOf(const RunState& run, const std::string& name) {
    return run.dir + "/" + name;
}

void WritePicture(const RunState& run, const std::string& name, const IndexPicture& picture) {
    ASSERT_TRUE(WriteBytes(PathOf(run, name), EncodeBmp(picture)));
}

Launch LaunchWith(const RunState& run, std::vector<std::string> args, bool withDisplay) {
    Launch launch;
    launch.args = std::move(args);
    launch.workDir = run.dir;
    launch.environment = ProgramEnvironment(withDisplay);
    // Without the X display, vt_conv's window goes to SDL's dummy driver: it
    // is found and asks its questions, and the window shows nowhere.
    if (!withDisplay) {
        launch.environment.emplace_back("SDL_VIDEODRIVER=dummy");
    }
    return launch;
}

// Counts UTF-8 characters, not bytes: a byte of the form 10xxxxxx continues a character and adds
// nothing to the count. Past the eighth character each further one echoes as a single bell, its
// continuation bytes as nothing, so "abcdefghi" gives "abcdefgh" and one bell.
std::string NameEcho(const std::string& typedName) {
    constexpr int kNameCharacters = 8;
    std::string echo;
    int characters = 0;
    for (const char c : typedName) {
        const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        characters += starts ? 1 : 0;
        if (characters <= kNameCharacters) {
            echo += c;
        } else if (starts) {
            echo += '\a';
        }
    }
    return echo;
}

void OpenDirectoryToAll(const RunState& run) {
    // mkdtemp makes the folder for its owner alone; a program run as another user could not enter
    // it or write there.
    fs::permissions(run.dir, fs::perms::all, fs::perm_options::replace);
}

void StartAtNamePrompt(RunState& run, const Launch& launch) {
    run.child = StartInTerminal(launch);
    ASSERT_TRUE(ExpectTerminal(run.child, kNamePrompt));
}

void StartAndName(RunState& run, const Launch& launch, const std::string& typedName) {
    ASSERT_NO_FATAL_FAILURE(StartAtNamePrompt(run, launch));
    TypeKeys(run.child, typedName + "\r");
}

void StartAndName(RunState& run, const std::string& pictureName, const std::string& typedName,
                  bool unprivileged) {
    Launch launch = LaunchWith(run, {pictureName}, true);
    launch.unprivileged = unprivileged;
    StartAndName(run, launch, typedName);
}

void ShowWindow(RunState& run, const IndexPicture& picture) {
    ASSERT_TRUE(FindWindow(run.child, picture.width, picture.height, run.window));
    ASSERT_TRUE(WaitForTitle(run.window, "click 1 of 9"));
}

void AwaitNextClick(RunState& run, int clicksDone) {
    // After the last click no further click title is due, so there is nothing to wait for.
    if (clicksDone < kClicks) {
        ASSERT_TRUE(WaitForTitle(run.window, "click " + std::to_string(clicksDone + 1) + " of 9"))
            << DescribeChild(run.child);
    }
}

// Both ends are included and count from 1. Waiting for the title after each click keeps the next
// one from being sent before the program has taken this one.
void ClickPlainPoints(RunState& run, int from, int to) {
    for (int click = from; click <= to; ++click) {
        ASSERT_TRUE(ClickAt(run.window, kPlainClicks[click - 1][0], kPlainClicks[click - 1][1]));
        ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, click));
    }
}

void ConvertWithPlainClicks(RunState& run, const std::string& pictureName,
                            const IndexPicture& picture, const std::string& typedName,
                            const std::string& laps, const std::string& angle,
                            const std::string& comment) {
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, pictureName, typedName));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
    ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run));
    // Each prompt is awaited before its answer is typed, so a question missing or out of order
    // fails here and not later as a wrong track.
    ASSERT_TRUE(ExpectTerminal(run.child, kLapsPrompt));
    TypeKeys(run.child, laps + "\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kAnglePrompt));
    TypeKeys(run.child, angle + "\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kCommentPrompt));
    TypeKeys(run.child, comment + "\r");
    ASSERT_TRUE(WaitForExit(run.child));
    ASSERT_EQ(run.child.exitStatus, kStatusDone) << DescribeChild(run.child);
}

void ExpectTrackFile(const RunState& run, const std::string& name,
                     const std::vector<std::uint8_t>& expected) {
    std::vector<std::uint8_t> actual;
    ASSERT_TRUE(ReadBytes(PathOf(run, name), actual)) << "no output file " << name;
    const std::string mismatch = DescribeMismatch(expected, actual);
    // EXPECT rather than ASSERT, so that the external check below still runs on a file that
    // differs.
    EXPECT_TRUE(mismatch.empty()) << name << ": " << mismatch;
#ifdef TIFILES_CHECK_PATH
    std::string report;
    int status = -1;
    ASSERT_TRUE(RunTool({TIFILES_CHECK_PATH, PathOf(run, name)}, report, status, 10000));
    EXPECT_EQ(status, 0) << "tifiles_check refused " << name << ":\n" << report;
#endif
}

std::string SegmentsOption(const Layout& layout) {
    std::string text;
    for (const auto& segment : layout.segments) {
        // Gives x,y,x,y for each segment with a slash between segments, as in "0,0,9,0/9,0,9,9";
        // the empty text marks the first, which gets no slash.
        text += (text.empty() ? "" : "/") + std::to_string(segment[0].x) + "," +
                std::to_string(segment[0].y) + "," + std::to_string(segment[1].x) + "," +
                std::to_string(segment[1].y);
    }
    return text;
}

std::string StartOption(const Layout& layout) {
    return std::to_string(layout.start.x) + "," + std::to_string(layout.start.y);
}

std::set<std::string> TreeEntries(const std::string& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        // Lexically: a link is listed by its own name, not by where it leads.
        names.insert(entry.path().lexically_relative(dir).string());
    }
    return names;
}

FileSnapshot TakeSnapshot(const std::string& path) {
    FileSnapshot snapshot;
    struct stat info {};
    // A file that cannot be examined or read counts as not existing: exists is set only once both
    // have worked.
    if (stat(path.c_str(), &info) != 0 || !ReadBytes(path, snapshot.bytes)) {
        return snapshot;
    }
    snapshot.exists = true;
    snapshot.inode = info.st_ino;
    snapshot.mode = info.st_mode;
    snapshot.modified = info.st_mtim;
    return snapshot;
}

void ExpectUnchanged(const FileSnapshot& before, const std::string& path) {
    const FileSnapshot after = TakeSnapshot(path);
    ASSERT_TRUE(after.exists) << path << " is gone";
    const std::string mismatch = DescribeMismatch(before.bytes, after.bytes);
    EXPECT_TRUE(mismatch.empty()) << path << " was changed: " << mismatch;
    // Equal bytes are not enough: a new inode shows a file replaced by an identical copy, and the
    // modification time, compared to the nanosecond, one rewritten in place.
    EXPECT_EQ(after.inode, before.inode) << path << " was replaced by another file";
    EXPECT_EQ(after.mode, before.mode) << path << ": mode changed";
    EXPECT_TRUE(after.modified.tv_sec == before.modified.tv_sec &&
                after.modified.tv_nsec == before.modified.tv_nsec)
        << path << " was written to";
}

void Run::SetUp() {
    // A writable array, because mkdtemp puts the name it chose in place of the X's.
    char pattern[] = "/tmp/vt_e2e.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr) << std::strerror(errno);
    run.dir = pattern;
}

void Run::TearDown() {
    // The child is stopped first, so that it cannot write into the folder while it is being
    // removed.
    StopChild(run.child);
    if (run.usedPointer) {
        ReleaseAllButtons();
    }
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(run.dir, ignored)) {
        // A test may have taken rights away from a subfolder; the owner needs them back to list
        // and empty it. Rights are added as the walk reaches an entry, before it goes down into
        // it.
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(run.dir, ignored);
}

void WindowRun::SetUp() {
    if (std::getenv("DISPLAY") == nullptr) {
        FAIL() << "this test shows the program's window and needs an X display: under "
                  "ctest, every test gets one but those named WITHOUT_DISPLAY in "
                  "tests/e2e/CMakeLists.txt; run by hand, start "
                  "`Xvfb :58 -screen 0 1280x1024x24 -noreset &` and set DISPLAY=:58";
    }
    Run::SetUp();
    run.usedPointer = true;
    // A button still held down from earlier would disturb this test's clicks; usedPointer makes
    // TearDown release them again.
    ReleaseAllButtons();
}
