// SPDX-License-Identifier: GPL-2.0-or-later
// Lines in words on standard error.

#include "base/report.hpp"

#include "base/file_system.hpp"

namespace {

const char* programName = "vt_conv";
std::string lastLine;

} // namespace

void SetProgramName(const char* name) {
    programName = name;
}

std::string ReportText(std::string_view message) {
    // A raw terminal does no output processing, so a bare LF would staircase.
    const char* lineEnd = StandardErrorIsTerminal() ? "\r\n" : "\n";
    return std::string(programName) + ": " + std::string(message) + lineEnd;
}

void ReportLine(std::string_view message) {
    lastLine = std::string(message);
    WriteStandardError(ReportText(message));
}

const std::string& LastReportedLine() {
    return lastLine;
}
