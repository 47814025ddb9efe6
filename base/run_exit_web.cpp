// SPDX-License-Identifier: GPL-2.0-or-later
// What the run's end undoes in the web page: the unfinished file in the
// page's in-memory file system. The page has no signals and no terminal.

#include "base/file_system.hpp"
#include "base/run_exit.hpp"

#include <cerrno>
#include <string>

namespace {

std::string temporaryPath;
bool haveTemporary = false;

} // namespace

void SetHangUpLine(std::string_view) {}

void RememberTemporaryFile(const char* path) {
    temporaryPath = path;
    haveTemporary = true;
}

void ForgetTemporaryFile() {
    haveTemporary = false;
}

int RemoveTemporaryFileNow(std::string& name) {
    if (!haveTemporary) {
        return 0;
    }
    haveTemporary = false;
    name = temporaryPath;
    const int error = RemoveFile(temporaryPath);
    return error == ENOENT ? 0 : error;
}

void RestoreTerminal() {}

void HoldEndingSignals() {}

void ReleaseEndingSignals() {}

void UndoRunEffects() {
    if (haveTemporary) {
        haveTemporary = false;
        RemoveFile(temporaryPath);
    }
}

void InstallExitSignalHandlers(InterruptSignal) {}
