// SPDX-License-Identifier: GPL-2.0-or-later
// vt_window_timer: runs the real vt_conv in a pseudo-terminal on the X display
// named by DISPLAY, answers its questions when their prompts show, and
// measures the window:
//
//   vt_window_timer latency RUNS VT_CONV PICTURE
//       time from the fork to the window's MapNotify and to its first frame
//       (the first change of the window's pixels that shows more than one
//       colour, seen through the X Damage extension), each run; then medians
//   vt_window_timer idle SECONDS VT_CONV PICTURE
//       CPU time of the process while its window waits for the first click,
//       measured for SECONDS after one second of settling, and the wake-ups
//       (context switches) in that time
//   vt_window_timer run VT_CONV PICTURE CLICKS
//       one whole conversion: the nine clicks of the CLICKS file ("x y" in
//       picture pixels, a line each) made with the XTest extension where the
//       window shows those pixels, each once the window's title asks for it,
//       then the laps, angle and comment answered; the track is bench.89s in
//       the current directory. Prints the run's time and its peak RSS.
//
// The latency and idle runs end with SIGTERM, which ends vt_conv at once
// without a track file.

#include "base/bmp_layout.hpp"
#include "base/words.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kNamePrompt = "Name of track (8 char max) : ";
constexpr std::string_view kLapsPrompt = "Number of lap in a race : ";
constexpr std::string_view kAnglePrompt = "start angle (deg) = ";
constexpr std::string_view kCommentPrompt = "Comment (appear in var-link's screen) : ";
constexpr int kWindowTimeoutMs = 20000;
constexpr int kClickTimeoutMs = 10000;
constexpr int kClicks = 9;

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "vt_window_timer: %s\n", message.c_str());
    std::exit(2);
}

struct Answer {
    std::string_view prompt;
    std::string_view typed;
};

struct Run {
    pid_t pid = -1;
    int terminal = -1;
    std::string output;
    std::vector<Answer> answers; // typed in order, each when its prompt shows
    std::size_t answered = 0;
    std::size_t searchFrom = 0; // where the next prompt is looked for
    bool ended = false;
    int status = 0;
    rusage usage{};
};

// The program's top-level windows as the display tells of them.
struct Watch {
    Display* display = nullptr;
    int damageEvent = 0;
    std::vector<Window> created; // each with a damage object
    Window mapped = None;
    Window painted = None;
    double mappedMs = 0;
    double paintedMs = 0;
};

double MsSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Reads what the program wrote to its terminal; types the next answer once
// its prompt is there.
void ServeTerminal(Run& run) {
    char bytes[1024];
    const ssize_t n = read(run.terminal, bytes, sizeof bytes);
    if (n <= 0) {
        return;
    }
    run.output.append(bytes, static_cast<std::size_t>(n));
    while (run.answered < run.answers.size()) {
        const Answer& next = run.answers[run.answered];
        const std::size_t at = run.output.find(next.prompt, run.searchFrom);
        if (at == std::string::npos) {
            return;
        }
        if (write(run.terminal, next.typed.data(), next.typed.size()) !=
            static_cast<ssize_t>(next.typed.size())) {
            Fail("cannot type an answer");
        }
        run.searchFrom = at + next.prompt.size();
        ++run.answered;
    }
}

Run Start(const char* program, const char* picture, std::vector<Answer> answers) {
    Run run;
    run.answers = std::move(answers);
    run.pid = forkpty(&run.terminal, nullptr, nullptr, nullptr);
    if (run.pid < 0) {
        Fail(std::string("forkpty: ") + std::strerror(errno));
    }
    if (run.pid == 0) {
        char* const args[] = {const_cast<char*>(program), const_cast<char*>(picture), nullptr};
        execv(program, args);
        _exit(127);
    }
    return run;
}

// Whether the window's pixels show more than one colour: a frame of the
// picture, not a cleared or unpainted window.
bool ShowsPicture(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
        return false;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const unsigned long first = XGetPixel(image, 0, 0);
    bool differs = false;
    for (int y = 0; y < attributes.height && !differs; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            if (XGetPixel(image, x, y) != first) {
                differs = true;
                break;
            }
        }
    }
    XDestroyImage(image);
    return differs;
}

// An X error on a window that has just gone (the program re-creates its
// window once) is expected; it must not end the timer.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

Watch OpenWatch() {
    Watch watch;
    watch.display = XOpenDisplay(nullptr);
    if (watch.display == nullptr) {
        Fail("cannot open the X display (is DISPLAY set?)");
    }
    int damageError = 0;
    if (!XDamageQueryExtension(watch.display, &watch.damageEvent, &damageError)) {
        Fail("the X display has no Damage extension");
    }
    int xtest[4];
    if (!XTestQueryExtension(watch.display, &xtest[0], &xtest[1], &xtest[2], &xtest[3])) {
        Fail("the X display has no XTest extension");
    }
    XSetErrorHandler(IgnoreXError);
    XSelectInput(watch.display, DefaultRootWindow(watch.display), SubstructureNotifyMask);
    XSync(watch.display, True);
    return watch;
}

// Takes the display's events: windows created under the root are watched for
// damage and title changes; the first map and the first frame are timed.
void ServeDisplay(Watch& watch, Clock::time_point begin) {
    while (XPending(watch.display) > 0) {
        XEvent event;
        XNextEvent(watch.display, &event);
        if (event.type == CreateNotify &&
            event.xcreatewindow.parent == DefaultRootWindow(watch.display)) {
            const Window window = event.xcreatewindow.window;
            XDamageCreate(watch.display, window, XDamageReportNonEmpty);
            XSelectInput(watch.display, window, PropertyChangeMask | StructureNotifyMask);
            watch.created.push_back(window);
        } else if (event.type == MapNotify && !event.xmap.override_redirect &&
                   watch.mapped == None) {
            watch.mapped = event.xmap.window;
            watch.mappedMs = MsSince(begin);
        } else if (event.type == watch.damageEvent + XDamageNotify) {
            const auto* damage = reinterpret_cast<const XDamageNotifyEvent*>(&event);
            const double when = MsSince(begin);
            // Taking the damage lets the next change be reported too.
            XDamageSubtract(watch.display, damage->damage, None, None);
            if (watch.painted == None && ShowsPicture(watch.display, damage->drawable)) {
                watch.painted = damage->drawable;
                watch.paintedMs = when;
            }
        }
    }
}

// Serves the terminal and the display until done() holds; false on time-out
// or when the program ended first.
template <typename Done>
bool ServeUntil(Watch& watch, Run& run, Clock::time_point begin, int timeoutMs, Done done) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd ready[2] = {{run.terminal, POLLIN, 0}, {ConnectionNumber(watch.display), POLLIN, 0}};
    for (;;) {
        ServeDisplay(watch, begin);
        if (done()) {
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        XFlush(watch.display);
        if (poll(ready, 2, static_cast<int>(left)) < 0 && errno != EINTR) {
            Fail(std::string("poll: ") + std::strerror(errno));
        }
        if ((ready[0].revents & POLLIN) != 0) {
            ServeTerminal(run);
        } else if ((ready[0].revents & (POLLHUP | POLLERR)) != 0) {
            return done();
        }
    }
}

void Stop(Run& run) {
    kill(run.pid, SIGTERM);
    int status = 0;
    waitpid(run.pid, &status, 0);
    close(run.terminal);
}

// CPU time of every thread of the process so far, nanoseconds, from the
// scheduler's own accounting.
std::int64_t CpuNanoseconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = opendir(tasks.c_str());
    if (directory == nullptr) {
        Fail("cannot read " + tasks);
    }
    std::int64_t total = 0;
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        std::int64_t onCpu = 0;
        if (in >> onCpu) {
            total += onCpu;
        }
    }
    closedir(directory);
    return total;
}

// A number of /proc/PID/status ("VmHWM:   1234 kB" gives 1234), summed over
// the threads for the context switches.
long StatusField(pid_t pid, std::string_view name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
            return std::atol(line.c_str() + name.size() + 1);
        }
    }
    return -1;
}

long Wakeups(pid_t pid) {
    return StatusField(pid, "voluntary_ctxt_switches") +
           StatusField(pid, "nonvoluntary_ctxt_switches");
}

int ThreadCount(pid_t pid) {
    return static_cast<int>(StatusField(pid, "Threads"));
}

int MeasureLatency(int runs, const char* program, const char* picture) {
    std::vector<double> mapped;
    std::vector<double> painted;
    for (int i = 0; i < runs; ++i) {
        Watch watch = OpenWatch();
        const auto begin = Clock::now();
        Run run = Start(program, picture, {{kNamePrompt, "bench\r"}});
        const bool shown = ServeUntil(watch, run, begin, kWindowTimeoutMs,
                                      [&watch] { return watch.painted != None; });
        Stop(run);
        XCloseDisplay(watch.display);
        if (!shown) {
            Fail("no frame was painted; the terminal showed: " + run.output);
        }
        mapped.push_back(watch.mappedMs);
        painted.push_back(watch.paintedMs);
        std::printf("run %d: mapped %.1f ms, first frame %.1f ms\n", i + 1, watch.mappedMs,
                    watch.paintedMs);
    }
    std::printf("frame_median_ms=%.1f frame_min_ms=%.1f frame_max_ms=%.1f map_median_ms=%.1f "
                "runs=%zu\n",
                Median(painted), *std::min_element(painted.begin(), painted.end()),
                *std::max_element(painted.begin(), painted.end()), Median(mapped), painted.size());
    return 0;
}

int MeasureIdle(int seconds, const char* program, const char* picture) {
    Watch watch = OpenWatch();
    const auto start = Clock::now();
    Run run = Start(program, picture, {{kNamePrompt, "bench\r"}});
    if (!ServeUntil(watch, run, start, kWindowTimeoutMs,
                    [&watch] { return watch.painted != None; })) {
        Stop(run);
        Fail("no frame was painted; the terminal showed: " + run.output);
    }
    const auto never = [] { return false; };
    ServeUntil(watch, run, start, 1000, never);
    const std::int64_t nsBefore = CpuNanoseconds(run.pid);
    const long wakeupsBefore = Wakeups(run.pid);
    const auto begin = Clock::now();
    ServeUntil(watch, run, start, 1000 * seconds, never);
    const std::int64_t nsAfter = CpuNanoseconds(run.pid);
    const long wakeupsAfter = Wakeups(run.pid);
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    const int threads = ThreadCount(run.pid);
    const long peakKib = StatusField(run.pid, "VmHWM");
    Stop(run);
    XCloseDisplay(watch.display);
    const double percent = static_cast<double>(nsAfter - nsBefore) / 1e9 / wall * 100.0;
    std::printf("cpu_percent=%.4f cpu_ms=%.2f wall_s=%.2f wakeups_per_s=%.2f threads=%d "
                "peak_rss_kib=%ld\n",
                percent, static_cast<double>(nsAfter - nsBefore) / 1e6, wall,
                static_cast<double>(wakeupsAfter - wakeupsBefore) / wall, threads, peakKib);
    return 0;
}

std::vector<std::array<int, 2>> ReadClicks(const char* path) {
    std::ifstream in(path);
    std::vector<std::array<int, 2>> clicks;
    int x = 0;
    int y = 0;
    while (in >> x >> y) {
        clicks.push_back({x, y});
    }
    if (clicks.size() != kClicks) {
        Fail(std::string(path) + " does not hold nine clicks");
    }
    return clicks;
}

// The window's title, from _NET_WM_NAME or WM_NAME.
std::string WindowTitle(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) != 0 && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// Where the window shows the middle of picture pixel (px, py), in root
// coordinates: the picture is shown from the window's top-left corner, its
// proportions kept, above the status strip of 72 pixels; the window is at
// least 640 pixels wide for the strip.
std::array<int, 2> ScreenPoint(Display* display, Window window, int pictureWidth, int pictureHeight,
                               int px, int py) {
    constexpr int kStripHeight = 72;
    constexpr int kStripMinWidth = 640;
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    const int shownHeight = std::max(attributes.height - kStripHeight, 1);
    int shownWidth = attributes.width;
    if (attributes.width <= kStripMinWidth) {
        shownWidth =
            shownHeight % pictureHeight == 0
                ? pictureWidth * (shownHeight / pictureHeight)
                : static_cast<int>(std::int64_t{pictureWidth} * shownHeight / pictureHeight);
    }
    const auto middle = [](int p, int pictureSide, int shownSide) {
        return static_cast<int>((std::int64_t{p} * shownSide / pictureSide +
                                 (std::int64_t{p} + 1) * shownSide / pictureSide) /
                                2);
    };
    int x = std::clamp(middle(px, pictureWidth, shownWidth), 0, attributes.width - 1);
    int y = std::clamp(middle(py, pictureHeight, shownHeight), 0, attributes.height - 1);
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY,
                          &child);
    return {rootX, rootY};
}

// The picture's size from its header: a BMP's width and height (the
// height's sign says the row order), or a PNG's IHDR.
std::array<int, 2> PictureSize(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::array<std::uint8_t, 26> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    const auto little = [&head](std::size_t at) {
        return static_cast<std::int32_t>(
            WordAt(head.data() + at, kBmpWordWidth, ByteOrder::LittleEndian));
    };
    const auto big = [&head](std::size_t at) {
        return static_cast<std::int32_t>(WordAt(head.data() + at, 4, ByteOrder::BigEndian));
    };
    if (std::equal(kBmpSignature.begin(), kBmpSignature.end(), head.begin() + kBmpSignatureAt)) {
        return {little(kBmpWidthAt), std::abs(little(kBmpHeightAt))};
    }
    if (head[1] == 'P' && head[2] == 'N' && head[3] == 'G') {
        return {big(16), big(20)};
    }
    Fail(std::string(path) + " is neither a BMP nor a PNG");
}

void Click(Display* display, const std::array<int, 2>& at) {
    // A neighbouring point first: a move onto where the pointer already is
    // makes no motion event, and a click takes the last motion's position.
    XTestFakeMotionEvent(display, -1, at[0] + 1, at[1], CurrentTime);
    XTestFakeMotionEvent(display, -1, at[0], at[1], CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

int MeasureRun(const char* program, const char* picture, const char* clicksPath) {
    const std::vector<std::array<int, 2>> clicks = ReadClicks(clicksPath);
    const std::array<int, 2> size = PictureSize(picture);
    Watch watch = OpenWatch();
    const auto begin = Clock::now();
    Run run = Start(program, picture,
                    {{kNamePrompt, "bench\r"},
                     {kLapsPrompt, "3\r"},
                     {kAnglePrompt, "90\r"},
                     {kCommentPrompt, "Ring track made by the benchmark\r"}});
    if (!ServeUntil(watch, run, begin, kWindowTimeoutMs,
                    [&watch] { return watch.painted != None; })) {
        Stop(run);
        Fail("no frame was painted; the terminal showed: " + run.output);
    }
    const Window window = watch.painted;
    for (int k = 1; k <= kClicks; ++k) {
        const std::string asked = "click " + std::to_string(k) + " of";
        if (!ServeUntil(watch, run, begin, kClickTimeoutMs, [&] {
                return WindowTitle(watch.display, window).find(asked) != std::string::npos;
            })) {
            Stop(run);
            Fail("the window's title never asked for " + asked + " (it reads \"" +
                 WindowTitle(watch.display, window) + "\")");
        }
        const auto& click = clicks[static_cast<std::size_t>(k - 1)];
        Click(watch.display,
              ScreenPoint(watch.display, window, size[0], size[1], click[0], click[1]));
    }
    // The rest is the terminal's: the answers, then the end of the run.
    pollfd ready{run.terminal, POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWindowTimeoutMs);
    while (!run.ended) {
        const pid_t done = wait4(run.pid, &run.status, WNOHANG, &run.usage);
        if (done == run.pid) {
            run.ended = true;
            break;
        }
        if (Clock::now() > deadline) {
            Stop(run);
            Fail("the run did not end; the terminal showed: " + run.output);
        }
        if (poll(&ready, 1, 20) > 0 && (ready.revents & POLLIN) != 0) {
            ServeTerminal(run);
        }
        ServeDisplay(watch, begin);
    }
    const double ms = MsSince(begin);
    close(run.terminal);
    XCloseDisplay(watch.display);
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        Fail("vt_conv ended with status " +
             std::to_string(WIFEXITED(run.status) ? WEXITSTATUS(run.status)
                                                  : 128 + WTERMSIG(run.status)) +
             "; the terminal showed: " + run.output);
    }
    std::printf("run_ms=%.1f first_frame_ms=%.1f peak_rss_kib=%ld\n", ms, watch.paintedMs,
                run.usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && argc == 5) {
        return MeasureRun(argv[2], argv[3], argv[4]);
    }
    if ((mode == "latency" || mode == "idle") && argc == 5) {
        const int count = std::atoi(argv[2]);
        if (count < 1) {
            Fail("the count must be at least 1");
        }
        return mode == "latency" ? MeasureLatency(count, argv[3], argv[4])
                                 : MeasureIdle(count, argv[3], argv[4]);
    }
    Fail("usage: vt_window_timer latency RUNS VT_CONV PICTURE | idle SECONDS VT_CONV PICTURE | "
         "run VT_CONV PICTURE CLICKS");
}
