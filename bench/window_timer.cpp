// SPDX-License-Identifier: GPL-2.0-or-later
// vt_window_timer: runs the real vt_conv in a pseudo-terminal on the X display
// named by DISPLAY, types the track's name when the prompt shows, and measures
// the window:
//
//   vt_window_timer latency RUNS VT_CONV PICTURE
//       time from the fork to the window's MapNotify, each run; then the median
//   vt_window_timer idle SECONDS VT_CONV PICTURE
//       CPU time of the process while its window waits for the first click,
//       measured for SECONDS after one second of settling
//
// Every run ends with SIGTERM, which ends vt_conv at once without a track file.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kNamePrompt = "Name of track (8 char max) : ";
constexpr std::string_view kName = "bench\r";
constexpr int kWindowTimeoutMs = 10000;

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "vt_window_timer: %s\n", message.c_str());
    std::exit(2);
}

struct Run {
    pid_t pid = -1;
    int terminal = -1;
    std::string output;
    bool named = false;
};

// The window's owner, as the _NET_WM_PID property gives it; 0 when it has none.
long WindowPid(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None) {
        return 0;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && count == 1) {
            pid = *reinterpret_cast<long*>(data);
        }
        XFree(data);
    }
    return pid;
}

// Reads what the program wrote to its terminal; types the name once the prompt is there.
void ServeTerminal(Run& run) {
    char bytes[1024];
    const ssize_t n = read(run.terminal, bytes, sizeof bytes);
    if (n <= 0) {
        return;
    }
    run.output.append(bytes, static_cast<std::size_t>(n));
    if (!run.named && run.output.find(kNamePrompt) != std::string::npos) {
        if (write(run.terminal, kName.data(), kName.size()) != static_cast<ssize_t>(kName.size())) {
            Fail("cannot type the name");
        }
        run.named = true;
    }
}

Run Start(const char* program, const char* picture) {
    Run run;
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

// Serves the terminal until a window of the run is mapped; false on time-out
// or when the program ended.
bool AwaitWindow(Display* display, Run& run) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWindowTimeoutMs);
    pollfd ready[2] = {{run.terminal, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                const long owner = WindowPid(display, event.xmap.window);
                if (owner == 0 || owner == run.pid) {
                    return true;
                }
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        if (poll(ready, 2, static_cast<int>(left)) < 0 && errno != EINTR) {
            Fail(std::string("poll: ") + std::strerror(errno));
        }
        if ((ready[0].revents & (POLLHUP | POLLERR)) != 0 && (ready[0].revents & POLLIN) == 0) {
            return false;
        }
        if ((ready[0].revents & POLLIN) != 0) {
            ServeTerminal(run);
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

// utime + stime of /proc/PID/stat (fields 14 and 15), in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces; the fields follow its ")".
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) {
            utime = std::atol(field.c_str());
        } else if (number == 15) {
            stime = std::atol(field.c_str());
        }
    }
    return utime + stime;
}

int ThreadCount(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = opendir(tasks.c_str());
    int count = 0;
    while (directory != nullptr && readdir(directory) != nullptr) {
        ++count;
    }
    if (directory != nullptr) {
        closedir(directory);
    }
    return count - 2; // "." and ".."
}

Display* OpenDisplayWatchingMaps() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        Fail("cannot open the X display (is DISPLAY set?)");
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    return display;
}

int MeasureLatency(int runs, const char* program, const char* picture) {
    Display* display = OpenDisplayWatchingMaps();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        XSync(display, True); // events of earlier runs are dropped
        const auto begin = Clock::now();
        Run run = Start(program, picture);
        const bool shown = AwaitWindow(display, run);
        const auto end = Clock::now();
        Stop(run);
        if (!shown) {
            Fail("no window came up; the terminal showed: " + run.output);
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
        std::printf("run %d: %.1f ms\n", i + 1, times.back());
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("median_ms=%.1f min_ms=%.1f max_ms=%.1f runs=%zu\n", median, sorted.front(),
                sorted.back(), n);
    XCloseDisplay(display);
    return 0;
}

int MeasureIdle(int seconds, const char* program, const char* picture) {
    Display* display = OpenDisplayWatchingMaps();
    Run run = Start(program, picture);
    if (!AwaitWindow(display, run)) {
        Stop(run);
        Fail("no window came up; the terminal showed: " + run.output);
    }
    // The terminal is still read so that the program never blocks on it.
    const auto serveFor = [&run](std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        for (auto now = Clock::now(); now < until; now = Clock::now()) {
            pollfd ready{run.terminal, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            if (poll(&ready, 1, static_cast<int>(left)) > 0 && (ready.revents & POLLIN) != 0) {
                ServeTerminal(run);
            }
        }
    };
    serveFor(std::chrono::milliseconds(1000));
    const std::int64_t nsBefore = CpuNanoseconds(run.pid);
    const long ticksBefore = CpuTicks(run.pid);
    const auto begin = Clock::now();
    serveFor(std::chrono::milliseconds(1000L * seconds));
    const std::int64_t nsAfter = CpuNanoseconds(run.pid);
    const long ticksAfter = CpuTicks(run.pid);
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    const int threads = ThreadCount(run.pid);
    Stop(run);
    XCloseDisplay(display);
    const double percent = static_cast<double>(nsAfter - nsBefore) / 1e9 / wall * 100.0;
    std::printf("cpu_percent=%.3f cpu_ms=%.1f wall_s=%.2f stat_ticks=%ld ticks_per_s=%ld "
                "threads=%d\n",
                percent, static_cast<double>(nsAfter - nsBefore) / 1e6, wall,
                ticksAfter - ticksBefore, sysconf(_SC_CLK_TCK), threads);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        Fail("usage: vt_window_timer latency RUNS VT_CONV PICTURE | idle SECONDS VT_CONV PICTURE");
    }
    const std::string mode = argv[1];
    const int count = std::atoi(argv[2]);
    if (count < 1) {
        Fail("the count must be at least 1");
    }
    if (mode == "latency") {
        return MeasureLatency(count, argv[3], argv[4]);
    }
    if (mode == "idle") {
        return MeasureIdle(count, argv[3], argv[4]);
    }
    Fail("unknown mode " + mode);
}
