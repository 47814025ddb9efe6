// SPDX-License-Identifier: GPL-2.0-or-later
// The console: the two kinds of question over the line editor, and the break
// request.

#include "console/questions.hpp"

#include "base/report.hpp"
#include "base/run_exit.hpp"
#include "console/line_editor.hpp"
#include "console/number_word.hpp"
#include "console/terminal.hpp"

#include <deque>

namespace {

constexpr unsigned char kCtrlC = 0x03;

struct Console {
    std::deque<unsigned char> pending; // keys read from the terminal but not yet used
    LineEditor editor;
    std::string prompt;  // of the question being asked, drawn again after a suspension
    bool open = false;   // a program without a console (vt_build) has no break to act on
    unsigned worked = 0; // steps of long work since the terminal's keys were last gathered
};

// Gathering the terminal's keys is a system call: during long work it is made
// every this many steps, the signal's flag being looked at every step.
constexpr unsigned kStepsBetweenKeyGathering = 16;

Console TheConsole;

// Said whichever way the run learns that its terminal went away: a read or
// write that fails, or SIGHUP.
constexpr char kHangUpMessage[] = "the terminal went away: no track file was written";

// The terminal went away: nothing can be asked or shown any more.
[[noreturn]] void EndOnHangUp() {
    // The SIGHUP that follows must not say it again.
    HoldEndingSignals();
    ReportLine(kHangUpMessage);
    EndRun(kStatusBreak);
}

void WriteRaw(std::string_view text) {
    if (!WriteTerminal(text)) {
        EndOnHangUp();
    }
}

// Gathers the keys that have arrived; Ctrl-C among them, or SIGINT, ends the
// run. False when the terminal has gone away.
bool GatherKeysAndActOnBreak() {
    const bool terminalThere = TakeArrivedKeys(TheConsole.pending);
    bool typed = false;
    for (const unsigned char key : TheConsole.pending) {
        typed = typed || key == kCtrlC;
    }
    if (typed || BreakSignalled()) {
        BreakRun();
    }
    return terminalThere;
}

// After the program went on from a stop, the shell has written over the
// screen: the question is drawn again with what has been typed so far.
void RedrawIfResumed() {
    if (TakeResumed() && !TheConsole.prompt.empty()) {
        WriteRaw("\r" + TheConsole.prompt + TheConsole.editor.line);
    }
}

// Starts a question: a resumption before it needs no drawing again.
void BeginQuestion(std::string_view prompt) {
    TakeResumed();
    TheConsole.prompt = std::string(prompt);
    ConsoleWrite(prompt);
}

unsigned char NextKey() {
    while (TheConsole.pending.empty()) {
        if (BreakSignalled()) {
            BreakRun();
        }
        RedrawIfResumed();
        if (!WaitForKeys(TheConsole.pending)) {
            EndOnHangUp();
        }
    }
    const unsigned char key = TheConsole.pending.front();
    TheConsole.pending.pop_front();
    return key;
}

std::string ReadAnswerLine(std::size_t limit) {
    ClearLine(TheConsole.editor);
    TheConsole.editor.limit = limit;
    std::string echo;
    for (;;) {
        echo.clear();
        const KeyResult result = EditLine(TheConsole.editor, NextKey(), echo);
        if (!echo.empty()) {
            ConsoleWrite(echo);
        }
        if (result == KeyResult::Break) {
            BreakRun();
        }
        if (result == KeyResult::Suspend) {
            SuspendProgram();
            RedrawIfResumed();
        }
        if (result == KeyResult::LineDone) {
            return TheConsole.editor.line;
        }
    }
}

void StartConsole() {
    SetHangUpLine(ReportText(kHangUpMessage));
    TheConsole.pending.clear();
    TheConsole.editor = LineEditor{};
    TheConsole.editor.encoding = TerminalEncoding();
    TheConsole.open = true;
}

} // namespace

void SetHangUpFollowUp(std::string_view line) {
    SetHangUpLine(ReportText(kHangUpMessage) + ReportText(line));
}

bool OpenConsole(int& sysError) {
    StartConsole();
    return OpenTerminal(sysError);
}

void OpenConsoleOn(SystemHandle input, SystemHandle output) {
    StartConsole();
    OpenTerminalOn(input, output);
}

void ActOnBreakRequest() {
    if (!GatherKeysAndActOnBreak() && TheConsole.pending.empty()) {
        EndOnHangUp();
    }
}

void ActOnBreakWhileWorking() {
    if (!TheConsole.open) {
        return;
    }
    if (BreakSignalled()) {
        BreakRun();
    }
    if (++TheConsole.worked >= kStepsBetweenKeyGathering) {
        TheConsole.worked = 0;
        ActOnBreakRequest();
    }
}

Outcome ReadPipeWhole(ByteFile& file, std::int64_t limit, PipeReading& reading) {
    for (;;) {
        const Outcome read =
            ReadFromPipe(file, limit, TheConsole.open ? TerminalInput() : kNoHandle, reading);
        if (read.code != 0 || reading.ended || reading.tooLong) {
            return read;
        }
        // Keys typed meanwhile are kept for the first question; with the
        // terminal gone nothing could be asked. Without a console a signal
        // ends the run by itself.
        if (TheConsole.open && !GatherKeysAndActOnBreak()) {
            EndOnHangUp();
        }
    }
}

bool BreakIsPending() {
    TakeArrivedKeys(TheConsole.pending);
    for (const unsigned char key : TheConsole.pending) {
        if (key == kCtrlC) {
            return true;
        }
    }
    return BreakSignalled();
}

void ConsoleWrite(std::string_view text) {
    WriteRaw(text);
    ActOnBreakRequest();
}

void BreakRun() {
    DiscardTypedAhead();
    TheConsole.pending.clear();
    WriteTerminal("^C\r\n");
    EndRun(kStatusBreak);
}

std::string AskText(std::string_view prompt, std::size_t limit) {
    BeginQuestion(prompt);
    return ReadAnswerLine(limit);
}

Outcome AskNumber(std::string_view prompt, std::int16_t& value) {
    BeginQuestion(prompt);
    for (;;) {
        const std::string line = ReadAnswerLine(kAnswerLineLimit);
        std::size_t from = 0;
        while (from < line.size() && static_cast<unsigned char>(line[from]) <= 32) {
            ++from;
        }
        if (from == line.size()) {
            continue; // a blank line: the next one is read, without a new prompt
        }
        std::size_t to = from;
        while (to < line.size() && static_cast<unsigned char>(line[to]) > 32) {
            ++to;
        }
        // Only the first 32 characters of the word count; the rest of the line is discarded.
        std::size_t end = from;
        for (std::size_t counted = 0; end < to && counted < kNumberWordLimit; ++counted) {
            char32_t character = 0;
            if (!NextUtf8Character(line, end, character)) {
                ++end; // a byte that is no whole character counts as one
            }
        }
        static std::string word;
        word = line.substr(from, end - from);
        if (ParseNumberWord(word, value)) {
            return Outcome{};
        }
        Outcome failed;
        failed.code = kStatusNotANumber;
        failed.action = "take as a number the answer";
        failed.subject = word;
        failed.detail = "write a whole number, such as 3, -90 or $5A";
        return failed;
    }
}
