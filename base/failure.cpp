// SPDX-License-Identifier: GPL-2.0-or-later
// The failure rule and the lines in words that go with it.

#include "base/failure.hpp"

#include "base/escape.hpp"
#include "base/file_system.hpp"
#include "base/paths.hpp"
#include "base/report.hpp"

#include <cerrno>
#include <cstdio>
#include <string>

void EndRun(int status) {
    throw RunEnded{status, LastReportedLine()};
}

// One table from the system's error numbers to the operation codes the user sees.
int CodeForSystemError(int sysError, const std::string& path) {
    switch (sysError) {
    case ENOENT:
        return IsDirectoryPath(FolderOf(path)) ? kStatusFileNotFound : kStatusPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kStatusPathNotFound;
    case EMFILE:
    case ENFILE:
        return kStatusTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
        return kStatusAccessDenied;
    case ENOSPC:
#ifdef EDQUOT // a quota is a full disk for its user; not every C library names it
    case EDQUOT:
#endif
    case EFBIG:
        return kStatusDiskFull;
    case EROFS:
        return kStatusWriteProtected;
    case ENOMEM: // the system's allocation failed, as any other does
        return kStatusOutOfMemory;
    default:
        return kStatusGeneralFailure; // EIO and everything else
    }
}

const char* ReasonOf(const Outcome& failure) {
    return failure.sysError != 0 ? SystemErrorText(failure.sysError) : failure.detail;
}

void StopWithError(const Outcome& failure, Location where) {
    char message[64];
    std::snprintf(message, sizeof message, "Runtime error %03d at %04X:%04X.\r\n",
                  failure.code % 1000, static_cast<unsigned>(where >> 16),
                  static_cast<unsigned>(where & 0xFFFF));
    WriteStandardOutput(message);

    // The message above is all that the code tells; say in words what failed.
    std::string words = std::string("cannot ") + failure.action;
    if (!failure.subject.empty()) {
        words += " " + Quoted(failure.subject);
    }
    words += ": ";
    words += ReasonOf(failure);
    if (*failure.note != '\0') {
        words += std::string("; ") + failure.note;
    }
    ReportLine(words);
    EndRun(failure.code);
}

void RefuseInput(std::string_view message) {
    ReportLine(message);
    EndRun(kStatusBadInput);
}

void StopOutOfMemory(std::string_view what) {
    ReportLine("not enough memory " + std::string(what));
    EndRun(kStatusOutOfMemory);
}
