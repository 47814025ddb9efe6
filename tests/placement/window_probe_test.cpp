// SPDX-License-Identifier: GPL-2.0-or-later
// The real window under the X display named by DISPLAY (under ctest, a server
// of the display pool): runs window_probe, finds its window, and clicks the
// nine points with xdotool at positions worked out from the window's actual
// size, including a quick press and release and a left press made while the
// right button is held.

#include "tests/support/display_pool.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 100;

// Runs a shell command and gives what it wrote on standard output.
std::string Run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char chunk[512];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, n);
    }
    const int rc = pclose(pipe);
    if (status != nullptr) {
        *status = rc;
    }
    return out;
}

struct Probe {
    pid_t pid = -1;
    int output = -1; // its standard output and error
};

Probe StartProbe() {
    int out[2];
    Probe probe;
    if (pipe(out) != 0) {
        return probe;
    }
    probe.pid = fork();
    if (probe.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        unsetenv("SDL_VIDEODRIVER"); // the real X driver, as the program uses
        const std::string width = std::to_string(kPictureWidth);
        const std::string height = std::to_string(kPictureHeight);
        execl(VT_WINDOW_PROBE, "window_probe", width.c_str(), height.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    probe.output = out[0];
    return probe;
}

// Waits for the probe to end (killing it after the time-out) and gives its output.
std::string FinishProbe(const Probe& probe, int& exitStatus) {
    exitStatus = -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t done = 0;
    while ((done = waitpid(probe.pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
        kill(probe.pid, SIGKILL);
        waitpid(probe.pid, &status, 0);
    } else if (WIFEXITED(status)) {
        exitStatus = WEXITSTATUS(status);
    }
    std::string text;
    char chunk[512];
    ssize_t n;
    while ((n = read(probe.output, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(n));
    }
    close(probe.output);
    return text;
}

// Client-area coordinates of the centre of a picture pixel, from the window's
// actual size: the picture is shown by a whole factor from the top-left
// corner, above the status strip of 72 pixels.
constexpr double kStripHeight = 72;
struct Mapping {
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;
};

std::string ClientX(const Mapping& m, int x) {
    return std::to_string(static_cast<int>(m.offsetX + (x + 0.5) * m.scale));
}

std::string ClientY(const Mapping& m, int y) {
    return std::to_string(static_cast<int>(m.offsetY + (y + 0.5) * m.scale));
}

std::map<std::string, std::string> ShellVariables(const std::string& text) {
    std::map<std::string, std::string> vars;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) {
            vars[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return vars;
}

struct Session {
    std::string window;
    std::string geometry;
    std::string output;
    int exitStatus = -1;
    bool clicked = false;
};

// Everything that presses buttons; the caller releases them afterwards,
// whatever happened here.
Session ClickNinePoints() {
    Session session;
    const Probe probe = StartProbe();
    if (probe.pid <= 0) {
        return session;
    }
    const std::string found =
        Run("timeout 10 xdotool search --sync --onlyvisible --pid " + std::to_string(probe.pid));
    session.window = found.substr(0, found.find('\n'));
    if (!session.window.empty()) {
        session.geometry = Run("xdotool getwindowgeometry --shell " + session.window);
        const auto vars = ShellVariables(session.geometry);
        const double h = std::atof(vars.count("HEIGHT") ? vars.at("HEIGHT").c_str() : "0");
        Mapping m;
        m.scale = (h - kStripHeight) / kPictureHeight;
        m.offsetX = 0;
        m.offsetY = 0;
        const std::string wid = session.window;
        auto move = [&](int x, int y) {
            return " mousemove --window " + wid + " " + ClientX(m, x) + " " + ClientY(m, y);
        };
        const std::string clicks =
            "xdotool" + move(20, 20) + " click 1" +        // 1: a plain click
            move(60, 20) + " mousedown 1 mouseup 1" +      // 2: press and release at once
            move(20, 50) + " mousedown 3 mousedown 1" +    // 3: left with right held is no
            move(30, 55) + " mouseup 3 mouseup 1" +        //    press until the right goes
            move(60, 50) + " click 1" +                    // 4
            move(20, 80) + " mousedown 1" + move(40, 90) + // 5: motion while held
            " mouseup 1" + move(60, 80) + " click 1" +     // 6
            move(100, 20) + " click 1" + move(140, 80) +   // 7, 8: the drawn segment
            " click 1" + move(2, 98) + " click 1";         // 9: held within the limits
        int status = 0;
        Run(clicks, &status);
        session.clicked = status == 0;
    }
    session.output = FinishProbe(probe, session.exitStatus);
    return session;
}

void ReleaseButtons() {
    Run("xdotool mouseup 1 mouseup 2 mouseup 3 >/dev/null 2>&1");
}

TEST(WindowProbe, NineRealClicksPlaceTheLayout) {
    UseTheDisplayPool();
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "DISPLAY is not set: no X display to open the window on";
    }
    const Session session = ClickNinePoints();
    ReleaseButtons();

    ASSERT_FALSE(session.window.empty()) << "no visible window; probe said:\n" << session.output;
    EXPECT_TRUE(session.clicked);
    SCOPED_TRACE("window " + session.window + "\n" + session.geometry + "probe said:\n" +
                 session.output);
    EXPECT_EQ(session.exitStatus, 0);
    EXPECT_EQ(session.output, "segment 1: 16 16 56 16\n"
                              "segment 2: 26 51 56 46\n"
                              "segment 3: 16 76 56 76\n"
                              "segment 4: 96 16 136 76\n"
                              "start: 0 92\n"
                              "centres: 0 0 0 0 0 0 2 2 0\n"
                              "frame: 2 2\n");
}

} // namespace
