// SPDX-License-Identifier: GPL-2.0-or-later
// Lines in words on standard error.

#include "base/report.hpp"

#include "base/file_system.hpp"

namespace {

const char* programName = "vt_conv";
std::string lastLine;
std::vector<std::string>* keptLines = nullptr;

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
    if (keptLines != nullptr) {
        keptLines->push_back(lastLine);
    }
    WriteStandardError(ReportText(message));
}

void KeepReportedLines(std::vector<std::string>* lines) {
    keptLines = lines;
}

const std::string& LastReportedLine() {
    return lastLine;
}
