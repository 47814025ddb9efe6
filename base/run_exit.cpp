// SPDX-License-Identifier: GPL-2.0-or-later
// The run's end, the same on every platform; what it undoes is the
// platform's (run_exit_posix.cpp and the others).

#include "base/run_exit.hpp"

#include "base/escape.hpp"
#include "base/file_system.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int outputError = 0; // the first failed write to standard output

} // namespace

void PutStandardOutput(std::string_view text) {
    // A console shows characters, not the bytes the C library would write.
    if (StandardOutputIsConsole()) {
        std::fflush(stdout);
        const int error = WriteStandardOutput(text);
        if (error != 0 && outputError == 0) {
            outputError = error;
        }
        return;
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && outputError == 0) {
        outputError = errno != 0 ? errno : EIO;
    }
}

bool FinishStandardOutput(int& sysError) {
    int error = outputError;
    if (std::fflush(stdout) != 0 && error == 0) {
        error = errno;
    }
    if (std::ferror(stdout) != 0 && error == 0) {
        error = EIO; // a write failed whose error number is gone
    }
    // The descriptor is closed, not the stream, which the exit still flushes;
    // a file system may report a failed write only at the close.
    const int closed = CloseStandardOutput();
    if (closed != 0 && error == 0) {
        error = closed;
    }
    sysError = error;
    return error == 0;
}

int FinishRun(int status) {
    int sysError = 0;
    if (status == kStatusDone && !FinishStandardOutput(sysError)) {
        ReportLine(std::string("cannot write standard output: ") + SystemErrorText(sysError));
        status = CodeForSystemError(sysError, "");
    }
    std::string unremoved;
    const int removeError = RemoveTemporaryFileNow(unremoved);
    if (removeError != 0) {
        ReportLine("the unfinished file " + Quoted(unremoved) + " could not be removed: " +
                   SystemErrorText(removeError) + ": remove it by hand");
    }
    UndoRunEffects();
    return status;
}

void EndProcessNow(int status) {
    std::exit(FinishRun(status));
}
