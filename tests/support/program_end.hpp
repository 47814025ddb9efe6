// SPDX-License-Identifier: GPL-2.0-or-later
// For tests that watch code end a run: runs the work as a program's entry
// point does and ends the process with the status the run ends with, so that
// a death test or a forked child sees the status and the lines a program gives.
#pragma once

#include "base/run_exit.hpp"

#include <cstdlib>

template <typename Work> [[noreturn]] void RunAsProgram(Work work) {
    std::exit(RunProgram(work));
}
