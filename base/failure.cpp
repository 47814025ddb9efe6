// SPDX-License-Identifier: GPL-2.0-or-later
// The failure rule and the lines in words that go with it.

#include "base/failure.hpp"

#include "base/escape.hpp"
#include "base/run_exit.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char* programName = "vt_conv";

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return; // nowhere left to report to
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

void SetProgramName(const char* name) {
    programName = name;
}

std::string ReportText(std::string_view message) {
    // A raw terminal does no output processing, so a bare LF would staircase.
    const char* lineEnd = isatty(STDERR_FILENO) ? "\r\n" : "\n";
    return std::string(programName) + ": " + std::string(message) + lineEnd;
}

void ReportLine(std::string_view message) {
    WriteAll(STDERR_FILENO, ReportText(message));
}

const char* ReasonOf(const Outcome& failure) {
    return failure.sysError != 0 ? std::strerror(failure.sysError) : failure.detail;
}

void StopWithError(const Outcome& failure, Location where) {
    char message[64];
    std::snprintf(message, sizeof message, "Runtime error %03d at %04X:%04X.\r\n",
                  failure.code % 1000, static_cast<unsigned>(where >> 16),
                  static_cast<unsigned>(where & 0xFFFF));
    WriteAll(STDOUT_FILENO, message);

    // The message above is all that the code tells; say in words what failed.
    std::string words = std::string("cannot ") + failure.action;
    if (!failure.subject.empty()) {
        words += " " + Quoted(failure.subject);
    }
    words += ": ";
    words += ReasonOf(failure);
    ReportLine(words);
    EndRun(failure.code);
}

void RefuseInput(std::string_view message) {
    ReportLine(message);
    EndRun(kExitBadInput);
}
