// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the real vt_conv binary as a user does: in a pseudo-terminal (or with no
// terminal at all), with its standard output and error captured apart, and
// drives its SDL window on an X display with real pointer motion and clicks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// How long one expectation waits before it fails with the transcript.
constexpr int kPromptTimeoutMs = 8000;
constexpr int kExitTimeoutMs = 10000;
constexpr int kWindowTimeoutMs = 10000;

struct Launch {
    std::string program;           // the program's path; vt_conv's when empty
    std::vector<std::string> args; // behind the program's name
    std::string workDir;
    std::vector<std::string> environment; // "NAME=value" entries, the whole environment
    // Standard input is /dev/null unless this is set: the dialogue must come
    // from the terminal itself, whatever standard input is.
    bool stdinFromTerminal = false;
    // Standard input is a pipe that gives these bytes (at most 64 KiB) and ends.
    bool stdinFromPipe = false;
    std::string stdinBytes;
    // When the tests run as root, run the program as nobody so that file
    // permissions count. It runs a copy of the program that nobody can reach.
    bool unprivileged = false;
    // Descriptors the program may have open (RLIMIT_NOFILE); 0 for no limit.
    int openFileLimit = 0;
    // In a terminal: the program runs as a shell runs a job, in a process
    // group of its own in the terminal's foreground, below a parent of its
    // session, so that the system stops it on SIGTSTP and it can be continued.
    bool asShellJob = false;
    // Bytes the program may write into any one file (RLIMIT_FSIZE); 0 for no limit.
    std::uint64_t fileSizeLimit = 0;
    // No core file when a signal kills it, so that the working directory holds
    // only what the program itself left there.
    bool withoutCoreFile = false;
    // Signals blocked when the program starts, as a careless parent may leave them.
    std::vector<int> blockedSignals;
};

struct Child {
    pid_t pid = -1;        // the process the harness started and waits for
    pid_t programPid = -1; // the program itself: pid, or the job below the shell's stand-in
    int terminalFd = -1;   // pseudo-terminal master; -1 for a run without terminal
    int terminalSlaveFd = -1;
    int outFd = -1;
    int errFd = -1;
    std::string terminal; // everything written to the terminal so far
    std::string out;
    std::string err;
    std::size_t terminalSeen = 0; // end of the last expected text in terminal
    bool exited = false;
    int exitStatus = -1;    // the exit status, or 128 + signal number
    double cpuSeconds = -1; // user and system time of the whole run, once it has ended
    // The terminal's local modes (termios c_lflag) once the child had ended,
    // when the terminal could still be asked.
    bool terminalModesKnown = false;
    unsigned long terminalLocalModesAtEnd = 0;
};

// The test's own environment without any display settings, with the C locale
// so that system error texts are predictable; withDisplay adds the test's DISPLAY.
std::vector<std::string> ProgramEnvironment(bool withDisplay);

// The program's path as the build gives it: vt_conv, and vt_build.
std::string ProgramPath();
std::string BuilderPath();

Child StartInTerminal(const Launch& launch);
// fork + setsid: the child has no controlling terminal; standard input is /dev/null.
Child StartWithoutTerminal(const Launch& launch);

// Waits until text appears in the terminal output behind what was expected
// before; on success the next expectation starts behind it.
testing::AssertionResult ExpectTerminal(Child& child, std::string_view text,
                                        int timeoutMs = kPromptTimeoutMs);
// Reads whatever arrives for this long, so that tests can check that nothing
// more came.
void CollectOutput(Child& child, int forMs);
void TypeKeys(Child& child, std::string_view bytes);
// Sends the signal to the program.
void SendSignal(Child& child, int signalNumber);
// Waits until the program is stopped (state 'T'), or running again (any other).
testing::AssertionResult WaitUntilStopped(const Child& child, bool stopped,
                                          int timeoutMs = kPromptTimeoutMs);
// The terminal's local modes (termios c_lflag) as the program has set them now.
testing::AssertionResult ReadTerminalModes(const Child& child, unsigned long& localModes);
// Closes the pseudo-terminal's master side, as when a terminal window is
// closed: the program's terminal hangs up. Nothing more can be typed or read.
void HangUpTerminal(Child& child);
// User and system time the running child has used so far; -1 when unknown.
double CpuSecondsSoFar(const Child& child);
// Waits for the child to end and collects all its output; kills it and fails
// when it does not end in time.
testing::AssertionResult WaitForExit(Child& child, int timeoutMs = kExitTimeoutMs);
// Kills a child that still runs and closes its descriptors.
void StopChild(Child& child);

// The terminal output, standard output and standard error, with control bytes
// made visible, for failure messages.
std::string DescribeChild(const Child& child);
std::string Escaped(std::string_view bytes);

// The program's window, found by the child's process id.
struct ProgramWindow {
    std::string id;
    int width = 0; // client area in window pixels
    int height = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
};

struct ClientPoint {
    int x = 0;
    int y = 0;
};

testing::AssertionResult FindWindow(Child& child, int pictureWidth, int pictureHeight,
                                    ProgramWindow& window, int timeoutMs = kWindowTimeoutMs);
testing::AssertionResult ReadWindowTitle(const ProgramWindow& window, std::string& title);
testing::AssertionResult WaitForTitle(const ProgramWindow& window, std::string_view part,
                                      int timeoutMs = kWindowTimeoutMs);
testing::AssertionResult ReadScreenSize(int& width, int& height);

// The window shows the picture from its top-left corner, above a status strip
// of a fixed height; the window is at least as wide as the strip needs.
constexpr int kWindowStripHeight = 72;
constexpr int kWindowStripMinWidth = 640;

// The window pixels the picture takes, from the window's actual size.
struct ShownPicture {
    int width = 1;
    int height = 1;
};
ShownPicture ShownPictureOf(const ProgramWindow& window);

// The client-area point that shows the centre of picture pixel (px, py), from
// the window's actual size.
ClientPoint ClientPointOf(const ProgramWindow& window, int px, int py);

testing::AssertionResult MovePointer(const ProgramWindow& window, int px, int py);
testing::AssertionResult PressButton(int button);
testing::AssertionResult ReleaseButton(int button);
// Moves onto picture pixel (px, py) (by way of a neighbouring point, so that a
// motion event is always seen), then presses and releases the left button.
testing::AssertionResult ClickAt(const ProgramWindow& window, int px, int py);
// Releases buttons 1, 2 and 3: a button left down would spoil the next run.
void ReleaseAllButtons();
// Sends the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW)
// straight to the window, as a window manager would; there is none under Xvfb.
testing::AssertionResult AskWindowToClose(const ProgramWindow& window);
// Has the X server drop the connection of the window's client (XKillClient),
// which the client meets as the server gone.
testing::AssertionResult DisconnectWindowClient(const ProgramWindow& window);
// Destroys the window from another client (XDestroyWindow), under its program's feet.
testing::AssertionResult DestroyProgramWindow(const ProgramWindow& window);
// The whole screen as a PNG file.
testing::AssertionResult TakeScreenshot(const std::string& pngPath);

// Runs a helper tool with the test's environment; output is its standard output.
testing::AssertionResult RunTool(const std::vector<std::string>& argv, std::string& output,
                                 int& exitStatus, int timeoutMs);
