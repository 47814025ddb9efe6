// SPDX-License-Identifier: GPL-2.0-or-later
// The window's wait for a click: the program sleeps while the user thinks,
// with no periodic wake-ups, and a click still wakes it at once.

#include "tests/e2e/runs.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

namespace {

// Times the process was switched off the processor (each wake-up from a wait
// is one), from the kernel's accounting, summed over its threads; -1 when
// unknown.
long ContextSwitches(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    long total = 0;
    int found = 0;
    for (std::string line; std::getline(in, line);) {
        for (const std::string_view name :
             {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            if (line.starts_with(name)) {
                total += std::stol(line.substr(name.size()));
                ++found;
            }
        }
    }
    return found == 2 ? total : -1;
}

using WindowWait = WindowRun;

// A wait with a time-out of 10 ms wakes some 100 times a second; waiting for
// the next event wakes only when one comes.
TEST_F(WindowWait, SleepsUntilTheUserActsAndAClickStillWakesIt) {
    const IndexPicture picture = SmallPicture();
    WritePicture(run, "small.bmp", picture);
    ASSERT_NO_FATAL_FAILURE(StartAndName(run, "small.bmp", "idle"));
    ASSERT_NO_FATAL_FAILURE(ShowWindow(run, picture));
    CollectOutput(run.child, 300); // the first frame and the window's own events

    const long before = ContextSwitches(run.child.pid);
    const double cpuBefore = CpuSecondsSoFar(run.child);
    CollectOutput(run.child, 2000);
    const long after = ContextSwitches(run.child.pid);
    const double cpuAfter = CpuSecondsSoFar(run.child);
    ASSERT_GE(before, 0);
    ASSERT_GE(after, 0);
    EXPECT_LE(after - before, 8) << "wake-ups in 2 s of waiting for a click";
    EXPECT_LT(cpuAfter - cpuBefore, 0.01) << "seconds of CPU in 2 s of waiting for a click";

    // The sleeping wait still takes the click at once.
    ASSERT_NO_FATAL_FAILURE(ClickPlainPoints(run, 1, 1));
}

} // namespace
