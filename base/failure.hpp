// SPDX-License-Identifier: GPL-2.0-or-later
// The failure rule: every file and console operation reports an Outcome, and
// CheckOperation turns the first failed one into StopWithError, which ends the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where an operation failed, printed as "SSSS:OOOO" in the failure message.
// The high half names the module, the low half the call site within it; every
// site that can fail has a value of its own.
using Location = std::uint32_t;

constexpr Location At(std::uint16_t module, std::uint16_t site) {
    return (Location{module} << 16) | site;
}

// Module halves of Location values.
constexpr std::uint16_t kControlSites = 0x1100;
constexpr std::uint16_t kSurfaceSites = 0x2100;
constexpr std::uint16_t kPictureSites = 0x3100;
constexpr std::uint16_t kPlacementSites = 0x4100;
constexpr std::uint16_t kRunStreamSites = 0x5100;
constexpr std::uint16_t kRecordSites = 0x5200;
constexpr std::uint16_t kContainerSites = 0x5300;

// Exit statuses of the run that are not operation codes.
constexpr int kExitDone = 0;
constexpr int kExitGraphicsFailed = 1;
constexpr int kExitBadOption = 64;
constexpr int kExitBadInput = 65;
constexpr int kExitNoTerminal = 69;
constexpr int kExitBreak = 255;

// Operation codes (they double as exit statuses).
constexpr int kCodeFileNotFound = 2;
constexpr int kCodePathNotFound = 3;
constexpr int kCodeTooManyOpenFiles = 4;
constexpr int kCodeAccessDenied = 5;
constexpr int kCodeReadPastEnd = 100;
constexpr int kCodeDiskFull = 101;
constexpr int kCodeNotANumber = 106;
constexpr int kCodeWriteProtected = 150;
constexpr int kCodeGeneralFailure = 162;

// The result of one file or console operation. code 0 is success. On failure,
// action and subject make the line in words: vt_conv: cannot <action> "<subject>": <reason>.
// reason is strerror(sysError) when sysError is set, else detail.
struct Outcome {
    int code = 0;
    int sysError = 0;
    const char* action = "";
    std::string_view subject;
    const char* detail = "";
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

// The name that opens every line on standard error ("vt_conv" unless set).
void SetProgramName(const char* name);
// One line on standard error, prefixed "<program>: ", ended to suit a raw terminal.
void ReportLine(std::string_view message);
// The whole line ReportLine writes for the message, line end included.
std::string ReportText(std::string_view message);
