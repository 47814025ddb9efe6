// SPDX-License-Identifier: GPL-2.0-or-later
// End-to-end tests: the real program, run as a user runs it, in a terminal,
// with its window on an X display and real pointer clicks.

#include "tests/e2e/expected_track.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/picture_fixture.hpp"
#include "tests/e2e/runs.hpp"
#include "tests/support/png_builder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kUsageText[] = "usage : VT_CONV file\r\n"
                              "\r\n"
                              "file is a PNG or BMP picture of the track in two colours, with its "
                              "extension; vt_conv --help tells more.\r\n";

std::set<std::string> DirectoryEntries(const std::string& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool IsOneLineStartingWithPrefix(const std::string& text) {
    return text.rfind("vt_conv: ", 0) == 0 && !text.empty() && text.back() == '\n' &&
           text.find('\n') == text.size() - 1;
}

// The picture of a full run: an oval track in black on white, 160 x 100. The
// bottom-left pixel is white, so white is the marked colour.
IndexPicture OvalPicture() {
    constexpr std::uint8_t kWhite = 15;
    constexpr std::uint8_t kBlack = 0;
    IndexPicture picture = BlankPicture(160, 100, kWhite);
    FillRect(picture, 10, 10, 140, 80, kBlack);
    FillRect(picture, 14, 14, 132, 72, kWhite);
    FillRect(picture, 30, 30, 100, 40, kBlack);
    FillRect(picture, 34, 34, 92, 32, kWhite);
    return picture;
}

// ---------------------------------------------------------------------------
// The usage text and the terminal

struct UsageCase {
    const char* description;
    bool stdinFromTerminal;
};

struct UsageText : Run, testing::WithParamInterface<UsageCase> {};

TEST_P(UsageText, NoArgumentWritesExactlyTheUsageTextAndEndsWithZero) {
    Launch launch = LaunchWith(run, {}, false);
    launch.stdinFromTerminal = GetParam().stdinFromTerminal;
    run.child = StartInTerminal(launch);
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(Escaped(run.child.terminal), Escaped(kUsageText));
    EXPECT_EQ(run.child.exitStatus, kStatusDone);
    EXPECT_EQ(run.child.out, "");
    EXPECT_EQ(run.child.err, "");
}

const UsageCase kUsageCases[] = {
    {"StandardInputNull", false},
    {"StandardInputTerminal", true},
};

INSTANTIATE_TEST_SUITE_P(E2e, UsageText, testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.description); });

TEST_F(Run, WithoutTerminalSaysSoOnStandardErrorAndEndsWith69) {
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "track.bmp", SmallPicture()));
    run.child = StartWithoutTerminal(LaunchWith(run, {"track.bmp"}, false));
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusNoTerminal);
    EXPECT_TRUE(IsOneLineStartingWithPrefix(run.child.err)) << Escaped(run.child.err);
    EXPECT_NE(run.child.err.find("terminal"), std::string::npos) << run.child.err;
    EXPECT_EQ(run.child.out, "");
}

// ---------------------------------------------------------------------------
// Pictures that cannot be opened or converted

enum class Setup { Nothing, Directory, Unreadable };

struct UnopenableCase {
    const char* description;
    const char* argument;
    Setup setup;
    int status;
    int sysError;
    const char* shown = nullptr; // the name as the message shows it, when not as typed
};

struct UnopenablePicture : Run, testing::WithParamInterface<UnopenableCase> {};

TEST_P(UnopenablePicture, ShowsUsageTextAndSaysWhyOnStandardError) {
    const UnopenableCase& c = GetParam();
    Launch launch = LaunchWith(run, {c.argument}, false);
    if (c.setup == Setup::Directory) {
        fs::create_directory(PathOf(run, c.argument));
    }
    if (c.setup == Setup::Unreadable) {
        ASSERT_NO_FATAL_FAILURE(WritePicture(run, c.argument, SmallPicture()));
        fs::permissions(PathOf(run, c.argument), fs::perms::none, fs::perm_options::replace);
        OpenDirectoryToAll(run);
        launch.unprivileged = true;
    }
    run.child = StartInTerminal(launch);
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(Escaped(run.child.terminal), Escaped(kUsageText));
    EXPECT_EQ(Escaped(run.child.err), Escaped(std::string("vt_conv: cannot open \"") +
                                              (c.shown != nullptr ? c.shown : c.argument) +
                                              "\": " + std::strerror(c.sysError) + "\n"));
    EXPECT_EQ(run.child.exitStatus, c.status);
    EXPECT_EQ(run.child.out, "");
}

const UnopenableCase kUnopenableCases[] = {
    {"MissingFile", "missing.bmp", Setup::Nothing, kStatusFileNotFound, ENOENT},
    {"MissingDirectory", "nodir/track.bmp", Setup::Nothing, kStatusPathNotFound, ENOENT},
    {"Directory", "pictures", Setup::Directory, kStatusAccessDenied, EISDIR},
    {"NoPermission", "locked.bmp", Setup::Unreadable, kStatusAccessDenied, EACCES},
    // Names from outside can neither break the message's line nor act on the terminal.
    {"NewLineInName", "two\nlines.bmp", Setup::Nothing, kStatusFileNotFound, ENOENT,
     "two\\x0Alines.bmp"},
    {"ControlsInName", "\x1B[2J\xC2\x9B\xE2\x80\xAEpmb.bmp", Setup::Nothing, kStatusFileNotFound,
     ENOENT, "\\x1B[2J\\u009B\\u202Epmb.bmp"},
};

INSTANTIATE_TEST_SUITE_P(E2e, UnopenablePicture, testing::ValuesIn(kUnopenableCases),
                         [](const auto& info) { return std::string(info.param.description); });

struct RefusedCase {
    const char* description;
    std::vector<std::uint8_t> (*bytes)();
    const char* says; // a part of the refusal's line
};

std::vector<std::uint8_t> NotAPicture() {
    const std::string text(300, 'x');
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Run-length encoded, with a delta that leads out of the picture.
std::vector<std::uint8_t> DeltaOutOfThePicture() {
    BmpRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.bitsPerPixel = 8;
    recipe.compression = 1;
    recipe.useStoredPixels = true;
    recipe.storedPixels = {0x10, 0x01, 0x00, 0x02, 0x40, 0x00};
    return BuildBmp(recipe);
}

// A PNG (under a BMP's name) whose pixel data fails its CRC.
std::vector<std::uint8_t> DamagedPng() {
    std::vector<std::uint8_t> bytes = EncodePng(SmallPicture());
    const PngChunk data = FindPngChunk(bytes, "IDAT");
    bytes[data.at + 8 + data.length] ^= 0x01;
    return bytes;
}

std::vector<std::uint8_t> TooSmallBitmap() {
    return EncodeBmp(BlankPicture(4, 4, 0));
}

std::vector<std::uint8_t> CutShortBitmap() {
    std::vector<std::uint8_t> bytes = EncodeBmp(SmallPicture());
    bytes.resize(kBmpPixelsAt + 100);
    return bytes;
}

// Widened to whole bytes, 32,761 pixels would be 32,768.
std::vector<std::uint8_t> TooWideToWiden() {
    BmpRecipe recipe;
    recipe.width = 32761;
    recipe.height = 8;
    recipe.bitsPerPixel = 1;
    return BuildBmp(recipe);
}

// One colour: a run of 76,800 pixels.
std::vector<std::uint8_t> RunTooLong() {
    return EncodeBmp(BlankPicture(320, 240, 3));
}

// A checkerboard: 131,072 runs, a byte each.
std::vector<std::uint8_t> StreamTooLong() {
    IndexPicture picture = BlankPicture(512, 256, 0);
    for (int y = 0; y < 256; ++y) {
        for (int x = (y + 1) % 2; x < 512; x += 2) {
            FillRect(picture, x, y, 1, 1, 15);
        }
    }
    return EncodeBmp(picture);
}

struct RefusedPicture : Run, testing::WithParamInterface<RefusedCase> {};

// Every refusal of a picture comes before the first question, and puts the
// terminal back: libpng's failure path included.
TEST_P(RefusedPicture, NamesTheFileOnStandardErrorAndEndsWith65BeforeAnyQuestion) {
    ASSERT_TRUE(WriteBytes(PathOf(run, "refused.bmp"), GetParam().bytes()));
    run.child = StartInTerminal(LaunchWith(run, {"refused.bmp"}, false));
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusBadInput) << DescribeChild(run.child);
    EXPECT_TRUE(IsOneLineStartingWithPrefix(run.child.err)) << Escaped(run.child.err);
    EXPECT_NE(run.child.err.find("\"refused.bmp\""), std::string::npos) << run.child.err;
    EXPECT_NE(run.child.err.find(GetParam().says), std::string::npos) << run.child.err;
    EXPECT_EQ(run.child.terminal.find(kNamePrompt), std::string::npos) << DescribeChild(run.child);
    EXPECT_EQ(run.child.out, "");
    constexpr unsigned long kLineModes = ICANON | ECHO | ISIG;
    EXPECT_TRUE(run.child.terminalModesKnown &&
                (run.child.terminalLocalModesAtEnd & kLineModes) == kLineModes)
        << "the terminal was left in raw mode";
}

const RefusedCase kRefusedCases[] = {
    {"NotAPicture", NotAPicture, "neither a BMP nor a PNG"},
    {"RunLengthDeltaOutOfThePicture", DeltaOutOfThePicture, "delta"},
    {"DamagedPng", DamagedPng, "IDAT: CRC error"},
    {"SmallerThan8x8", TooSmallBitmap, "4 x 4 pixels"},
    {"CutShort", CutShortBitmap, "cut short"},
    {"TooWideToWiden", TooWideToWiden, "at most 32760 pixels wide"},
    {"RunTooLongForTheTrack", RunTooLong, "runs of at most 65535 pixels"},
    {"StreamTooLongForTheTrack", StreamTooLong, "holds at most 65348"},
};

INSTANTIATE_TEST_SUITE_P(E2e, RefusedPicture, testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.description); });

// Without a display the run is refused before its first question, in one
// line that says what to do, with the status of a window that cannot open.
struct DisplayCase {
    const char* description;
    const char* display; // DISPLAY, or nullptr for none
};

struct NoDisplay : Run, testing::WithParamInterface<DisplayCase> {};

TEST_P(NoDisplay, IsRefusedBeforeTheNameQuestion) {
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "track.bmp", SmallPicture()));
    const std::set<std::string> before = DirectoryEntries(run.dir);
    Launch launch = LaunchWith(run, {"track.bmp"}, false);
    launch.environment = ProgramEnvironment(false);
    if (GetParam().display != nullptr) {
        launch.environment.push_back(std::string("DISPLAY=") + GetParam().display);
    }
    run.child = StartInTerminal(launch);
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusGraphicsFailed) << DescribeChild(run.child);
    EXPECT_EQ(run.child.terminal, "") << DescribeChild(run.child);
    EXPECT_EQ(run.child.out, "");
    EXPECT_TRUE(IsOneLineStartingWithPrefix(run.child.err)) << Escaped(run.child.err);
    EXPECT_NE(run.child.err.find("cannot open the picture's window: "), std::string::npos)
        << run.child.err;
    EXPECT_NE(run.child.err.find(": run vt_conv in a graphical session, or over ssh -X, or make "
                                 "the track with vt_build\n"),
              std::string::npos)
        << run.child.err;
    EXPECT_EQ(DirectoryEntries(run.dir), before);
}

const DisplayCase kDisplayCases[] = {
    {"DisplayNotSet", nullptr},
    {"DisplayWithoutServer", ":97"},
};

INSTANTIATE_TEST_SUITE_P(E2e, NoDisplay, testing::ValuesIn(kDisplayCases),
                         [](const auto& info) { return std::string(info.param.description); });

// ---------------------------------------------------------------------------
// The name question

TEST_F(Run, NamePromptIsTheOnlyTextBeforeTheAnswer) {
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "track.bmp", SmallPicture()));
    run.child = StartInTerminal(LaunchWith(run, {"track.bmp"}, false));
    ASSERT_TRUE(ExpectTerminal(run.child, kNamePrompt));
    CollectOutput(run.child, 300);
    EXPECT_EQ(Escaped(run.child.terminal), Escaped(kNamePrompt));
    EXPECT_EQ(run.child.out, "");
}

enum class BreakBy { CtrlCKey, Sigint };

struct NameBreakCase {
    const char* description;
    BreakBy by;
};

struct BreakAtNamePrompt : Run, testing::WithParamInterface<NameBreakCase> {};

TEST_P(BreakAtNamePrompt, WritesCaretCAndEndsWith255LeavingNoFile) {
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "track.bmp", SmallPicture()));
    const std::set<std::string> before = DirectoryEntries(run.dir);
    run.child = StartInTerminal(LaunchWith(run, {"track.bmp"}, false));
    ASSERT_TRUE(ExpectTerminal(run.child, kNamePrompt));
    TypeKeys(run.child, "ab");
    ASSERT_TRUE(ExpectTerminal(run.child, "ab"));
    if (GetParam().by == BreakBy::CtrlCKey) {
        TypeKeys(run.child, "\x03");
    } else {
        SendSignal(run.child, SIGINT);
    }
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(Escaped(run.child.terminal), Escaped(std::string(kNamePrompt) + "ab" + kBreakEcho));
    EXPECT_EQ(run.child.exitStatus, kStatusBreak);
    EXPECT_EQ(DirectoryEntries(run.dir), before);
}

const NameBreakCase kNameBreakCases[] = {
    {"CtrlCKey", BreakBy::CtrlCKey},
    {"SigintFromOutside", BreakBy::Sigint},
};

INSTANTIATE_TEST_SUITE_P(E2e, BreakAtNamePrompt, testing::ValuesIn(kNameBreakCases),
                         [](const auto& info) { return std::string(info.param.description); });

// The line editor's echo of the name answer, as the terminal shows it. The
// window then goes to SDL's dummy driver, and the run is ended there.
struct EchoCase {
    const char* description;
    std::string typed; // ended by Enter
    std::string echo;  // what the terminal shows of it, line end excluded
};

struct NameEcho : Run, testing::WithParamInterface<EchoCase> {};

TEST_P(NameEcho, EchoesTheEditedLine) {
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "track.bmp", SmallPicture()));
    const std::set<std::string> before = DirectoryEntries(run.dir);
    run.child = StartInTerminal(LaunchWith(run, {"track.bmp"}, false));
    ASSERT_TRUE(ExpectTerminal(run.child, kNamePrompt));
    TypeKeys(run.child, GetParam().typed);
    ASSERT_TRUE(ExpectTerminal(run.child, GetParam().echo + "\r\n"));
    CollectOutput(run.child, 200);
    SendSignal(run.child, SIGTERM);
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(Escaped(run.child.terminal),
              Escaped(std::string(kNamePrompt) + GetParam().echo + "\r\n"));
    EXPECT_EQ(run.child.exitStatus, 128 + SIGTERM) << DescribeChild(run.child);
    EXPECT_EQ(run.child.out, "");
    EXPECT_EQ(DirectoryEntries(run.dir), before);
}

const EchoCase kEchoCases[] = {
    {"PlainName", "oval\r", "oval"},
    {"LineFeedEndsTheLine", "oval\n", "oval"},
    {"BackspaceBothCodes",
     "ovx\x7f"
     "a\x08l\r",
     "ovx\b \ba\b \bl"},
    {"BackspaceOnEmptyLineDoesNothing", "\x7f\x08ok\r", "ok"},
    {"ArrowAndFunctionKeysIgnored",
     "o\x1b[Av\x1b[D\x1bOP"
     "a\x1b[15~l\r",
     "oval"},
    {"OtherControlKeysIgnored",
     "o\x01v\x02\x04\x09"
     "a\x1cl\r",
     "oval"},
    {"AtEightCharactersFurtherKeysRingTheBell", "averyverylongname\r",
     "averyver\a\a\a\a\a\a\a\a\a"},
};

INSTANTIATE_TEST_SUITE_P(E2e, NameEcho, testing::ValuesIn(kEchoCases),
                         [](const auto& info) { return std::string(info.param.description); });

// ---------------------------------------------------------------------------
// Full runs through the window

TEST_F(WindowRun, FullRunWritesTheTrackFileByteForByte) {
    const IndexPicture picture = OvalPicture();
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "oval.bmp", picture));
    // A longer file of the same name is replaced whole.
    ASSERT_TRUE(WriteBytes(PathOf(run, "oval.89s"), std::vector<std::uint8_t>(5000, 0xEE)));

    // Ctrl-U drops "xx", the arrow key and Ctrl-A are ignored, "x" is rubbed out.
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, "oval.bmp",
                                         "xx\x15ov\x1b[Ax\x7f"
                                         "al\x01"));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
    std::string title;
    ASSERT_TRUE(ReadWindowTitle(run.window, title));
    EXPECT_EQ(title.rfind("vt_conv", 0), 0u) << title;

    // The picture is shown scaled by a whole factor, inside the screen.
    int screenWidth = 0;
    int screenHeight = 0;
    ASSERT_TRUE(ReadScreenSize(screenWidth, screenHeight));
    // The picture is shown by a whole factor from the top-left corner, the
    // status strip below it.
    const ShownPicture shown = ShownPictureOf(run.window);
    EXPECT_EQ(shown.width % picture.width, 0) << shown.width;
    EXPECT_EQ(shown.height % picture.height, 0) << shown.height;
    EXPECT_EQ(shown.width / picture.width, shown.height / picture.height);
    EXPECT_LE(run.window.width, screenWidth);
    EXPECT_LE(run.window.height, screenHeight);

    const int w = picture.width;
    const int h = picture.height;
    Layout layout;
    const auto place = [&](int click, int px, int py) {
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(ClickAt(run.window, px, py));
        ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, click));
        Point& stored =
            click == kClicks ? layout.start : layout.segments[(click - 1) / 2][(click - 1) % 2];
        stored = StoredPoint(px, py, w, h);
    };
    place(1, 14, 14);
    place(2, 14, 84);
    place(3, 0, 0);    // kept on the picture: (0, 0)
    place(4, 159, 99); // kept on the picture: (152, 92)
    // The point is where the press was, not where the release is.
    ASSERT_TRUE(MovePointer(run.window, 80, 20));
    ASSERT_TRUE(PressButton(1));
    ASSERT_TRUE(MovePointer(run.window, 100, 60));
    ASSERT_TRUE(ReleaseButton(1));
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 5));
    layout.segments[2][0] = StoredPoint(80, 20, w, h);
    if (const char* shot = std::getenv("VT_E2E_SCREENSHOT")) {
        EXPECT_TRUE(TakeScreenshot(shot));
    }
    place(6, 154, 84);
    // The fourth segment is drawn into the picture; an odd step count along
    // its long axis leaves no tie for the line's pixels.
    place(7, 14, 54);
    place(8, 151, 17);
    place(9, 24, 54);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(ExpectTerminal(run.child, kLapsPrompt));
    TypeKeys(run.child, "  40000 laps\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kAnglePrompt));
    // An empty line is passed over without asking again.
    TypeKeys(run.child, "\r  -90\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kCommentPrompt));
    std::string comment = "caf\xE9 ";
    for (int i = 0; comment.size() < 127; ++i) {
        comment += static_cast<char>(' ' + i % 95);
    }
    TypeKeys(run.child, comment + "\r");
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusDone) << DescribeChild(run.child);
    EXPECT_EQ(run.child.out, "");

    const std::string typedAfterName = std::string(kLapsPrompt) + "  40000 laps\r\n" +
                                       kAnglePrompt + "\r\n  -90\r\n" + kCommentPrompt +
                                       comment.substr(0, 126) + "\a\r\n";
    const std::size_t laps = run.child.terminal.find(kLapsPrompt);
    ASSERT_NE(laps, std::string::npos);
    EXPECT_EQ(Escaped(run.child.terminal.substr(laps)), Escaped(typedAfterName));

    Answers answers;
    answers.trackName = "oval";
    answers.laps = -25536;
    answers.startAngle = -90;
    answers.comment = comment.substr(0, 126);
    const std::vector<std::uint8_t> expected = ExpectedTrackFile(picture, layout, answers);
    ExpectTrackFile(run, "oval.89s", expected);
    // What was written is said on standard error, apart from the dialogue.
    EXPECT_EQ(Escaped(run.child.err),
              Escaped(WrittenLine("vt_conv", "oval.89s", picture, expected, 126)));
    EXPECT_EQ(DirectoryEntries(run.dir), (std::set<std::string>{"oval.bmp", "oval.89s"}));
}

// A PNG drawing 161 pixels wide in three colours: its notes come before the
// name question; the window shows the track widened to 168 with the outside
// colour, the pointer reaches the widened right edge, and the track is that
// of the widened drawing, which vt_inspect holds sound without being told
// the width.
TEST_F(WindowRun, PngOfOddWidthConvertsWidenedToWholeBytes) {
    constexpr std::uint8_t kOutside = 1;
    constexpr std::uint8_t kRoad = 0;
    constexpr std::uint8_t kThird = 5;
    IndexPicture picture = BlankPicture(161, 100, kOutside);
    FillRect(picture, 10, 10, 141, 80, kRoad);
    FillRect(picture, 20, 20, 121, 60, kOutside);
    FillRect(picture, 60, 40, 3, 3, kThird);
    ASSERT_TRUE(WriteBytes(PathOf(run, "wide.png"), EncodePng(picture)));

    ASSERT_NO_FATAL_FAILURE(StartAtNamePrompt(run, LaunchWith(run, {"wide.png"}, true)));
    CollectOutput(run.child, 300); // the program waits at the question: all it said is here
    EXPECT_EQ(Escaped(run.child.err),
              Escaped("vt_conv: note: \"wide.png\" uses more than two colours: only the colour of "
                      "its bottom-left pixel becomes the track's marked colour, every other colour "
                      "is cleared; to make a drawing two-coloured first (an anti-aliased one, "
                      "say), threshold it, for instance: convert \"wide.png\" -colorspace Gray "
                      "-threshold 50% -type bilevel two-colour.png, or convert it with --threshold\n"
                      "vt_conv: note: \"wide.png\" is 161 pixels wide; the calculator keeps whole "
                      "bytes per row, so the track is 168 wide, with 7 columns of the outside "
                      "colour added on the right\n"));
    TypeKeys(run.child, "wide\r");

    const IndexPicture track = WidenedToWholeBytes(picture);
    ASSERT_EQ(track.width, 168);
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, track));
    const int clicks[kClicks][2] = {{14, 14},  {14, 84}, {150, 14}, {150, 84}, {14, 14},
                                    {150, 14}, {14, 84}, {167, 50}, {30, 50}};
    Layout layout;
    for (int click = 1; click <= kClicks; ++click) {
        const int px = clicks[click - 1][0];
        const int py = clicks[click - 1][1];
        ASSERT_TRUE(ClickAt(run.window, px, py));
        ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, click));
        Point& stored =
            click == kClicks ? layout.start : layout.segments[(click - 1) / 2][(click - 1) % 2];
        stored = StoredPoint(px, py, track.width, track.height);
    }
    // The pointer's square reaches the widened edge: 168 - 8, not 161 - 8.
    EXPECT_EQ(layout.segments[3][1].x, 160);

    ASSERT_TRUE(ExpectTerminal(run.child, kLapsPrompt));
    TypeKeys(run.child, "2\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kAnglePrompt));
    TypeKeys(run.child, "180\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kCommentPrompt));
    TypeKeys(run.child, "widened\r");
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusDone) << DescribeChild(run.child);

    Answers answers;
    answers.trackName = "wide";
    answers.laps = 2;
    answers.startAngle = 180;
    answers.comment = "widened";
    ExpectTrackFile(run, "wide.89s", ExpectedTrackFile(track, layout, answers));

    std::string report;
    int status = -1;
    ASSERT_TRUE(
        RunTool({VT_INSPECT_PATH, PathOf(run, "wide.89s")}, report, status, kExitTimeoutMs));
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("168 x 100 pixels"), std::string::npos) << report;
}

TEST_F(WindowRun, PressesCountOnlyWithTheLeftButtonAloneAndReleasesOnlyWithNoneDown) {
    const IndexPicture picture = SmallPicture();
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "small.bmp", picture));
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, "small.bmp", "abcdefghijk"));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
    const int w = picture.width;
    const int h = picture.height;
    Layout layout;

    // Click 1: left pressed while right is held is no press; it counts when
    // the right button goes up, where the pointer is then.
    ASSERT_TRUE(MovePointer(run.window, 12, 12));
    ASSERT_TRUE(PressButton(3));
    ASSERT_TRUE(PressButton(1));
    ASSERT_TRUE(MovePointer(run.window, 20, 20));
    ASSERT_TRUE(ReleaseButton(3));
    ASSERT_TRUE(MovePointer(run.window, 24, 28));
    ASSERT_TRUE(ReleaseButton(1));
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 1));
    layout.segments[0][0] = StoredPoint(20, 20, w, h);

    // Click 2: letting the left button go while the right is held is no
    // release; a new left press then is part of the same click.
    ASSERT_TRUE(MovePointer(run.window, 30, 20));
    ASSERT_TRUE(PressButton(1));
    ASSERT_TRUE(PressButton(3));
    ASSERT_TRUE(ReleaseButton(1));
    ASSERT_TRUE(MovePointer(run.window, 40, 30));
    ASSERT_TRUE(PressButton(1));
    ASSERT_TRUE(ReleaseButton(3));
    ASSERT_TRUE(ReleaseButton(1));
    ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, 2));
    layout.segments[0][1] = StoredPoint(30, 20, w, h);

    const int rest[][2] = {{44, 12}, {44, 36}, {12, 36}, {56, 40}, {30, 24}, {30, 24}, {32, 20}};
    for (int click = 3; click <= kClicks; ++click) {
        const int px = rest[click - 3][0];
        const int py = rest[click - 3][1];
        ASSERT_TRUE(ClickAt(run.window, px, py));
        ASSERT_NO_FATAL_FAILURE(AwaitNextClick(run, click));
        Point& stored =
            click == kClicks ? layout.start : layout.segments[(click - 1) / 2][(click - 1) % 2];
        stored = StoredPoint(px, py, w, h);
    }

    ASSERT_TRUE(ExpectTerminal(run.child, kLapsPrompt));
    TypeKeys(run.child, "$7fff\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kAnglePrompt));
    TypeKeys(run.child, "-$10\r");
    ASSERT_TRUE(ExpectTerminal(run.child, kCommentPrompt));
    TypeKeys(run.child, "\r");
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusDone) << DescribeChild(run.child);

    Answers answers;
    answers.trackName = "abcdefgh";
    answers.laps = 32767;
    answers.startAngle = -16;
    // Both ends of the fourth segment on one point: the line is that one pixel.
    ExpectTrackFile(run, "abcdefgh.89s", ExpectedTrackFile(picture, layout, answers));
    EXPECT_EQ(DirectoryEntries(run.dir), (std::set<std::string>{"small.bmp", "abcdefgh.89s"}));
}

// ---------------------------------------------------------------------------
// The window itself (what a fault does to the run is in the fault matrix)

TEST_F(WindowRun, PictureLargerThanTheScreenIsShownScaledDownInsideIt) {
    int screenWidth = 0;
    int screenHeight = 0;
    ASSERT_TRUE(ReadScreenSize(screenWidth, screenHeight));
    // Wider and taller than the screen; stripes keep every run short.
    const int w = (screenWidth + 320) / 8 * 8;
    const int h = screenHeight + 176;
    IndexPicture picture = BlankPicture(w, h, 0);
    for (int x = 0; x < w; x += 100) {
        FillRect(picture, x, 0, 50, h, 15);
    }
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "large.bmp", picture));
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, "large.bmp", "large"));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
    EXPECT_LE(run.window.width, screenWidth);
    EXPECT_LE(run.window.height, screenHeight);
    // Smaller than the picture, in the picture's proportions (to 2%).
    EXPECT_LT(run.window.width, w);
    EXPECT_LT(run.window.height, h);
    const ShownPicture shown = ShownPictureOf(run.window);
    const double shownShape = shown.width / static_cast<double>(shown.height);
    EXPECT_NEAR(shownShape, static_cast<double>(w) / h, 0.02 * w / h)
        << shown.width << " x " << shown.height;
    ASSERT_TRUE(AskWindowToClose(run.window));
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusBreak) << DescribeChild(run.child);
}

} // namespace
