// SPDX-License-Identifier: GPL-2.0-or-later
// The failure rule: every file and console operation reports an Outcome, and
// CheckOperation turns the first failed one into StopWithError, which ends the
// run: it says so, then leaves to the run's caller.
#pragma once

#include "base/status.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// Where an operation failed, printed as "SSSS:OOOO" in the failure message.
// The high half names the module, the low half the call site within it; the
// sites are named in one registry, base/failure_sites.hpp.
using Location = std::uint32_t;

constexpr Location At(std::uint16_t module, std::uint16_t site) {
    return (Location{module} << 16) | site;
}

// The result of one file or console operation. code 0 is success. On failure,
// action and subject make the line in words: vt_conv: cannot <action> "<subject>": <reason>.
// reason is strerror(sysError) when sysError is set, else detail; a note,
// when there is one, follows it: "; <note>".
struct Outcome {
    int code = 0;
    int sysError = 0;
    const char* action = "";
    std::string_view subject;
    const char* detail = "";
    const char* note = ""; // what else the user must know: what did happen after all
};

// The reason a failed operation gives: the system's text for its error, or its detail.
const char* ReasonOf(const Outcome& failure);

[[noreturn]] void StopWithError(const Outcome& failure, Location where);

inline void CheckOperation(const Outcome& outcome, Location where) {
    if (outcome.code != 0) {
        StopWithError(outcome, where);
    }
}

// Refuses bad input before any work: one line on standard error, status 65.
[[noreturn]] void RefuseInput(std::string_view message);

// An allocation failed: "not enough memory <what>", status 203.
[[noreturn]] void StopOutOfMemory(std::string_view what);

// The operation code for a system error number (an errno value on every
// platform); path decides between a missing file (2) and a missing folder on
// the way (3).
int CodeForSystemError(int sysError, const std::string& path);

// How a run ended before its last step: its status, and the last line it
// reported in words (empty when it reported none). Thrown by EndRun and
// caught by the run's caller: a program's entry point (RunProgram in
// run_exit.hpp), or the web page, which goes on to the next picture.
struct RunEnded {
    int status = kStatusDone;
    std::string line;
};

// Ends the run with the given status: leaves for the run's caller.
[[noreturn]] void EndRun(int status);
