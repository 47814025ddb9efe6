// SPDX-License-Identifier: GPL-2.0-or-later
// End-to-end tests of what the world outside does to a run: pictures that are
// not plain files, the largest pictures there are, a process short of
// descriptors, and a user who suspends the program from the keyboard or with
// a signal and brings it back.

#include "tests/e2e/harness.hpp"
#include "tests/e2e/picture_fixture.hpp"
#include "tests/e2e/runs.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kPictureName[] = "track.bmp";
constexpr unsigned long kLineModes = ICANON | ECHO | ISIG;

std::vector<std::uint8_t> SmallPictureBytes() {
    return EncodeBmp(SmallPicture());
}

// ---------------------------------------------------------------------------
// Pictures that are not plain files

// A named pipe whose writer never comes: the run waits, and a break request
// ends it all the same, the terminal put back.
TEST_F(Run, APipeThatNeverGivesItsPictureCanBeBrokenOff) {
    ASSERT_EQ(mkfifo(PathOf(run, "never.bmp").c_str(), 0644), 0);
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGINT" : "Ctrl-C");
        Launch launch = LaunchWith(run, {"never.bmp"}, false);
        run.child = StartInTerminal(launch);
        // Give it time to be well inside its wait.
        CollectOutput(run.child, 300);
        EXPECT_FALSE(run.child.exited) << DescribeChild(run.child);
        if (bySignal) {
            SendSignal(run.child, SIGINT);
        } else {
            TypeKeys(run.child, "\x03");
        }
        ASSERT_TRUE(WaitForExit(run.child, 2000));
        EXPECT_EQ(run.child.exitStatus, kStatusBreak) << DescribeChild(run.child);
        EXPECT_TRUE(run.child.terminalModesKnown &&
                    (run.child.terminalLocalModesAtEnd & kLineModes) == kLineModes)
            << "the terminal was left in raw mode";
        StopChild(run.child);
    }
}

// A picture through a pipe is read whole and converted as the file would be,
// whether it is standard input from a pipe or a named pipe whose writer comes later.
TEST_F(WindowRun, APictureThroughAPipeIsReadWhole) {
    const IndexPicture picture = SmallPicture();
    const std::vector<std::uint8_t> bytes = SmallPictureBytes();
    {
        SCOPED_TRACE("standard input from a pipe");
        Launch launch = LaunchWith(run, {"/dev/stdin"}, true);
        launch.stdinFromPipe = true;
        launch.stdinBytes.assign(bytes.begin(), bytes.end());
        ASSERT_NO_FATAL_FAILURE(StartAndName(run, launch, "piped"));
        ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
        ASSERT_TRUE(AskWindowToClose(run.window));
        ASSERT_TRUE(WaitForExit(run.child));
        EXPECT_EQ(run.child.exitStatus, kStatusBreak) << DescribeChild(run.child);
        StopChild(run.child);
    }
    {
        SCOPED_TRACE("a named pipe whose writer comes later");
        const std::string pipePath = PathOf(run, "later.bmp");
        ASSERT_EQ(mkfifo(pipePath.c_str(), 0644), 0);
        run.child = StartInTerminal(LaunchWith(run, {"later.bmp"}, true));
        CollectOutput(run.child, 200);
        EXPECT_EQ(run.child.terminal, "") << "asked before the picture was there";
        std::ofstream writer(pipePath, std::ios::binary);
        writer.write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<std::streamsize>(bytes.size()));
        writer.close();
        ASSERT_TRUE(ExpectTerminal(run.child, kNamePrompt));
        TypeKeys(run.child, "later\r");
        ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
        ASSERT_TRUE(AskWindowToClose(run.window));
        ASSERT_TRUE(WaitForExit(run.child));
        EXPECT_EQ(run.child.exitStatus, kStatusBreak) << DescribeChild(run.child);
    }
}

// vt_build takes a picture through a pipe as vt_conv does, and writes the
// very track the file gives.
TEST_F(Run, TheBuilderTakesAPictureThroughAPipe) {
    const IndexPicture picture = SmallPicture();
    const std::vector<std::uint8_t> bytes = SmallPictureBytes();
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, kPictureName, picture));
    const Layout layout = PlainLayout(picture.width, picture.height);
    for (const char* output : {"fromfile.89s", "piped.89s"}) {
        const bool piped = std::string(output) == "piped.89s";
        Launch launch = LaunchWith(run,
                                   {piped ? "/dev/stdin" : kPictureName, "--name", "same",
                                    "--segments", SegmentsOption(layout), "--start",
                                    StartOption(layout), "-o", output, "--quiet"},
                                   false);
        launch.program = BuilderPath();
        launch.stdinFromPipe = piped;
        launch.stdinBytes.assign(bytes.begin(), bytes.end());
        run.child = StartInTerminal(launch);
        ASSERT_TRUE(WaitForExit(run.child));
        EXPECT_EQ(run.child.exitStatus, kStatusDone) << output << "\n" << DescribeChild(run.child);
        StopChild(run.child);
    }
    std::vector<std::uint8_t> fromFile;
    std::vector<std::uint8_t> piped;
    ASSERT_TRUE(ReadBytes(PathOf(run, "fromfile.89s"), fromFile));
    ASSERT_TRUE(ReadBytes(PathOf(run, "piped.89s"), piped));
    EXPECT_EQ(piped, fromFile);
}

// Names that lead to a device are refused without being opened, saying what they are.
TEST_F(Run, ADeviceAsThePictureIsRefusedSayingWhatItIs) {
    run.child = StartInTerminal(LaunchWith(run, {"/dev/null"}, false));
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusAccessDenied);
    EXPECT_EQ(run.child.err,
              "vt_conv: cannot open \"/dev/null\": it is a character device, not a file\n");
}

// ---------------------------------------------------------------------------
// The largest pictures

// A two-colour 1-bit BMP of stripes two rows high, written row by row.
void WriteStripedPicture(const std::string& path, std::int32_t side) {
    BmpRecipe recipe;
    recipe.width = side;
    recipe.height = 1;
    recipe.bitsPerPixel = 1;
    recipe.palette = {0x000000, 0xFFFFFF};
    std::vector<std::uint8_t> bytes = BuildBmp(recipe);
    const std::size_t stride = static_cast<std::size_t>(BmpRowStride(side, 1));
    bytes.resize(bytes.size() - stride); // the header and palette alone
    const std::size_t pixelsAt = bytes.size();
    SetLittleEndian(bytes, 2, pixelsAt + stride * static_cast<std::size_t>(side), 4); // bfSize
    SetLittleEndian(bytes, kBmpHeightAt, static_cast<std::uint32_t>(side), 4);
    SetLittleEndian(bytes, 34, stride * static_cast<std::size_t>(side), 4); // biSizeImage
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(pixelsAt));
    const std::vector<char> white(stride, static_cast<char>(0xFF));
    const std::vector<char> black(stride, 0);
    for (std::int32_t row = 0; row < side; ++row) {
        const std::vector<char>& line = (row / 2) % 2 == 0 ? white : black;
        out.write(line.data(), static_cast<std::streamsize>(stride));
    }
    ASSERT_TRUE(out.good()) << path;
}

// Peak resident memory of the process in kilobytes (VmHWM); -1 when unknown.
long PeakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// A picture past 2^29 pixels: a window that held it whole at four bytes a
// pixel would pass 2 GiB. The window shows it sampled to the screen, clicks
// are taken, and the memory is the picture's surface and little more.
TEST_F(WindowRun, APictureOfMoreThanHalfAGigapixelIsShownAndClicked) {
#ifdef __SANITIZE_ADDRESS__
    // Checking and loading half a gigapixel takes minutes under the sanitizers;
    // the plain build runs this test.
    GTEST_SKIP() << "too slow under AddressSanitizer";
#endif
    constexpr std::int32_t kSide = 23200;
    // The picture is checked whole before the first question, then loaded.
    constexpr int kSecondsToCheckOrLoad = 60;
    ASSERT_NO_FATAL_FAILURE(WriteStripedPicture(PathOf(run, kPictureName), kSide));
    run.child = StartInTerminal(LaunchWith(run, {kPictureName}, true));
    ASSERT_TRUE(ExpectTerminal(run.child, kNamePrompt, kSecondsToCheckOrLoad * 1000));
    TypeKeys(run.child, "large\r");
    ASSERT_TRUE(FindWindow(run.child, kSide, kSide, run.window, kSecondsToCheckOrLoad * 1000));
    ASSERT_TRUE(WaitForTitle(run.window, "click 1 of 9"));
    ASSERT_TRUE(ClickAt(run.window, kSide / 4, kSide / 4));
    ASSERT_TRUE(WaitForTitle(run.window, "click 2 of 9")) << DescribeChild(run.child);
    ASSERT_TRUE(ClickAt(run.window, kSide / 2, kSide / 4));
    ASSERT_TRUE(WaitForTitle(run.window, "click 3 of 9")) << DescribeChild(run.child);
    // The surface at four bits a pixel, and an allowance for the program, its
    // libraries and a window the size of the screen.
    constexpr long kSurfaceKilobytes = long{kSide} * kSide / 2 / 1024;
    constexpr long kAllowanceKilobytes = 160 * 1024;
    const long peak = PeakKilobytes(run.child.programPid);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kSurfaceKilobytes + kAllowanceKilobytes);
    ASSERT_TRUE(AskWindowToClose(run.window));
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusBreak) << DescribeChild(run.child);
}

// ---------------------------------------------------------------------------
// Too few descriptors

// With no descriptor left for the display, the run says so before its first
// question and ends with the status of too many open files, not as if there
// were no display.
TEST_F(WindowRun, TooFewDescriptorsForTheWindowSaySo) {
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, kPictureName, SmallPicture()));
    Launch launch = LaunchWith(run, {kPictureName}, true);
    launch.openFileLimit = 5; // the standard streams, the terminal and the picture
    run.child = StartInTerminal(launch);
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.terminal, "") << DescribeChild(run.child);
    EXPECT_EQ(run.child.exitStatus, kStatusTooManyOpenFiles) << DescribeChild(run.child);
    EXPECT_TRUE(IsFailureMessage(run.child.out, kStatusTooManyOpenFiles)) << run.child.out;
    EXPECT_EQ(run.child.err, "vt_conv: cannot open the picture's window: Too many open files\n");
}

// ---------------------------------------------------------------------------
// Suspending and going on

struct SuspendCase {
    const char* description;
    bool fromKeyboard; // Ctrl-Z typed at the question, else SIGTSTP sent
};

struct Suspension : Run, testing::WithParamInterface<SuspendCase> {};

// Stopped, the program leaves the terminal as the shell wants it; going on,
// it takes raw mode again and draws the question with what was typed.
TEST_P(Suspension, PutsTheTerminalBackAndRedrawsTheQuestionAfterwards) {
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, kPictureName, SmallPicture()));
    Launch launch = LaunchWith(run, {kPictureName}, false);
    launch.asShellJob = true;
    ASSERT_NO_FATAL_FAILURE(StartAtNamePrompt(run, launch));
    TypeKeys(run.child, "ab");
    ASSERT_TRUE(ExpectTerminal(run.child, "ab"));
    if (GetParam().fromKeyboard) {
        TypeKeys(run.child, "\x1A");
    } else {
        SendSignal(run.child, SIGTSTP);
    }
    ASSERT_TRUE(WaitUntilStopped(run.child, true));
    unsigned long modes = 0;
    ASSERT_TRUE(ReadTerminalModes(run.child, modes));
    EXPECT_EQ(modes & kLineModes, kLineModes) << "raw mode kept while stopped";

    SendSignal(run.child, SIGCONT);
    ASSERT_TRUE(WaitUntilStopped(run.child, false));
    ASSERT_TRUE(ExpectTerminal(run.child, std::string("\r") + kNamePrompt + "ab"));
    ASSERT_TRUE(ReadTerminalModes(run.child, modes));
    EXPECT_EQ(modes & (ICANON | ECHO), 0u) << "not in raw mode after going on";
    // Keys are the line editor's again: Backspace edits the line, nothing echoes twice.
    TypeKeys(run.child, "c\x7F"
                        "d\r");
    ASSERT_TRUE(ExpectTerminal(run.child, "c\b \bd\r\n"));
    // The window goes to SDL's dummy driver; a hang-up ends the run there,
    // with the terminal put back.
    CollectOutput(run.child, 200);
    SendSignal(run.child, SIGHUP);
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, kStatusBreak) << DescribeChild(run.child);
    EXPECT_TRUE(run.child.terminalModesKnown &&
                (run.child.terminalLocalModesAtEnd & kLineModes) == kLineModes)
        << "the terminal was left in raw mode (local modes " << std::hex
        << run.child.terminalLocalModesAtEnd << ")";
}

const SuspendCase kSuspendCases[] = {
    {"CtrlZ", true},
    {"Sigtstp", false},
};

INSTANTIATE_TEST_SUITE_P(E2e, Suspension, testing::ValuesIn(kSuspendCases),
                         [](const auto& info) { return std::string(info.param.description); });

} // namespace
