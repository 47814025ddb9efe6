// SPDX-License-Identifier: GPL-2.0-or-later
// The run's one way out. Whatever ends a run (success, a failure, a break, a
// signal) goes through here, so that the unfinished track file is removed and
// the terminal put back. The layers that make these effects register them as
// data; nothing here calls up into them. A run ends from deep inside by
// EndRun (failure.hpp), which leaves to the run's caller; only a program's
// entry point (or the web page, which goes on to the next picture) ends the
// process.
#pragma once

#include "base/failure.hpp"
#include "base/report.hpp"
#include "base/status.hpp"

#include <new>
#include <string>
#include <string_view>

// What the end of a run does on every path: writes out standard output (a
// run that ends well but could not write all of it says so and takes the
// status of the failed write instead), removes the unfinished output file
// and restores the terminal. Gives the status the process is to end with.
int FinishRun(int status);

// Ends the process at once with the run's end done, from the one kind of place
// a run cannot leave by returning: a library's handler that must not return
// into the library (Xlib's, when the display is lost).
[[noreturn]] void EndProcessNow(int status);

// Runs a program's work to its end, however it ends, and gives the process's
// exit status: the one place a run's end meets the process.
template <typename Work> int RunProgram(Work work) {
    int status = kStatusDone;
    try {
        work();
    } catch (const RunEnded& ended) {
        status = ended.status;
    } catch (const std::bad_alloc&) {
        ReportLine("not enough memory to go on: an allocation failed");
        status = kStatusOutOfMemory;
    }
    return FinishRun(status);
}

// Writes text to standard output; a failure is kept for FinishStandardOutput,
// with its error number, which a later flush could no longer tell.
void PutStandardOutput(std::string_view text);

// Writes out what standard output holds and closes it. False, with the
// system's error number, when some of it could not be written: a program
// must not claim success for words that never arrived.
bool FinishStandardOutput(int& sysError);

// The unfinished output file, removed at the run's end and by fatal signals.
// The path is copied into static storage so a signal handler can reach it safely.
void RememberTemporaryFile(const char* path);
void ForgetTemporaryFile();
// Removes the unfinished file now, at the run's end outside any handler: 0,
// or the removal's error (an errno value) with the file's name, so that the
// user can be told which file is left behind.
int RemoveTemporaryFileNow(std::string& name);
// Holds back the signals that end the run (those InstallExitSignalHandlers
// handles) from a file's creation until it is remembered, so that no handler
// runs while the file exists unremembered; ReleaseEndingSignals lets them in
// again, and one that came meanwhile then ends the run and removes the file.
void HoldEndingSignals();
void ReleaseEndingSignals();

// Puts the terminal that the console put into raw mode back as it was (if
// any) and forgets it; safe to call more than once, and from a signal handler.
void RestoreTerminal();

// The line a hang-up (SIGHUP, or the console closed) writes on standard
// error as it ends the run, made beforehand since the handler may not build
// it; none until set.
void SetHangUpLine(std::string_view line);

// Removes the unfinished file and restores the terminal; async-signal-safe.
void UndoRunEffects();

// What SIGINT does: in a program with a console it is the console's break
// request (the console handles it); in one without, it ends the run at once
// like SIGTERM, so that a shell loop stops on Ctrl-C.
enum class InterruptSignal { BreakRequest, EndsRun };

// Every signal that would end the process (SIGTERM, SIGQUIT, SIGUSR1, SIGALRM,
// the real-time signals, the faults SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT
// and the rest, and SIGINT when it ends the run) undoes the run's effects
// first. A hang-up then ends the run like a break request, with status 255;
// the others end it by the same signal. Also makes writes past a file-size
// limit or into a closed pipe fail as errors instead of killing the process
// half-way. Where the platform has no signals, nothing.
void InstallExitSignalHandlers(InterruptSignal interrupt);
