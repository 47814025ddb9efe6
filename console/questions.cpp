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

// Gathering the terminal's keys is a system call: during long work it is made
// every this many steps, the signal's flag being looked at every step.
constexpr unsigned kStepsBetweenKeyGathering = 16;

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

void WriteRaw(Console& console, std::string_view text) {
    if (!WriteTerminal(console.terminal, text)) {
        EndOnHangUp();
    }
}

// Gathers the keys that have arrived; Ctrl-C among them, or SIGINT, ends the
// run. False when the terminal has gone away.
bool GatherKeysAndActOnBreak(Console& console) {
    const bool terminalThere = TakeArrivedKeys(console.terminal, console.pending);
    bool typed = false;
    for (const unsigned char key : console.pending) {
        typed = typed || key == kCtrlC;
    }
    if (typed || BreakSignalled()) {
        BreakRun(console);
    }
    return terminalThere;
}

// After the program went on from a stop, the shell has written over the
// screen: the question is drawn again with what has been typed so far.
void RedrawIfResumed(Console& console) {
    if (TakeResumed() && !console.prompt.empty()) {
        WriteRaw(console, "\r" + console.prompt + console.editor.line);
    }
}

// Starts a question: a resumption before it needs no drawing again.
void BeginQuestion(Console& console, std::string_view prompt) {
    TakeResumed();
    console.prompt = std::string(prompt);
    ConsoleWrite(console, prompt);
}

unsigned char NextKey(Console& console) {
    while (console.pending.empty()) {
        if (BreakSignalled()) {
            BreakRun(console);
        }
        RedrawIfResumed(console);
        if (!WaitForKeys(console.terminal, console.pending)) {
            EndOnHangUp();
        }
    }
    const unsigned char key = console.pending.front();
    console.pending.pop_front();
    return key;
}

std::string ReadAnswerLine(Console& console, std::size_t limit) {
    ClearLine(console.editor);
    console.editor.limit = limit;
    std::string echo;
    for (;;) {
        echo.clear();
        const KeyResult result = EditLine(console.editor, NextKey(console), echo);
        if (!echo.empty()) {
            ConsoleWrite(console, echo);
        }
        if (result == KeyResult::Break) {
            BreakRun(console);
        }
        if (result == KeyResult::Suspend) {
            SuspendProgram();
            RedrawIfResumed(console);
        }
        if (result == KeyResult::LineDone) {
            return console.editor.line;
        }
    }
}

void StartConsole(Console& console) {
    SetHangUpLine(ReportText(kHangUpMessage));
    console.pending.clear();
    console.editor = LineEditor{};
    console.editor.encoding = TerminalEncoding();
    console.open = true;
}

} // namespace

void SetHangUpFollowUp(std::string_view line) {
    SetHangUpLine(ReportText(kHangUpMessage) + ReportText(line));
}

bool OpenConsole(Console& console, int& sysError) {
    StartConsole(console);
    return OpenTerminal(console.terminal, sysError);
}

void OpenConsoleOn(Console& console, SystemHandle input, SystemHandle output) {
    StartConsole(console);
    OpenTerminalOn(console.terminal, input, output);
}

void ActOnBreakRequest(Console& console) {
    if (!GatherKeysAndActOnBreak(console) && console.pending.empty()) {
        EndOnHangUp();
    }
}

void ActOnBreakWhileWorking(Console& console) {
    if (!console.open) {
        return;
    }
    if (BreakSignalled()) {
        BreakRun(console);
    }
    if (++console.worked >= kStepsBetweenKeyGathering) {
        console.worked = 0;
        ActOnBreakRequest(console);
    }
}

Outcome ReadPipeWhole(Console& console, ByteFile& file, std::int64_t limit, PipeReading& reading) {
    for (;;) {
        const Outcome read =
            ReadFromPipe(file, limit, console.open ? console.terminal.input : kNoHandle, reading);
        if (read.code != 0 || reading.ended || reading.tooLong) {
            return read;
        }
        // Keys typed meanwhile are kept for the first question; with the
        // terminal gone nothing could be asked. Without a console a signal
        // ends the run by itself.
        if (console.open && !GatherKeysAndActOnBreak(console)) {
            EndOnHangUp();
        }
    }
}

bool BreakIsPending(Console& console) {
    TakeArrivedKeys(console.terminal, console.pending);
    for (const unsigned char key : console.pending) {
        if (key == kCtrlC) {
            return true;
        }
    }
    return BreakSignalled();
}

void ConsoleWrite(Console& console, std::string_view text) {
    WriteRaw(console, text);
    ActOnBreakRequest(console);
}

void BreakRun(Console& console) {
    DiscardTypedAhead(console.terminal);
    console.pending.clear();
    WriteTerminal(console.terminal, "^C\r\n");
    EndRun(kStatusBreak);
}

std::string AskText(Console& console, std::string_view prompt, std::size_t limit) {
    BeginQuestion(console, prompt);
    return ReadAnswerLine(console, limit);
}

Outcome AskNumber(Console& console, std::string_view prompt, std::int16_t& value) {
    BeginQuestion(console, prompt);
    for (;;) {
        const std::string line = ReadAnswerLine(console, kAnswerLineLimit);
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
        // Kept by the console, so that the refusal can name it.
        console.word = line.substr(from, end - from);
        if (ParseNumberWord(console.word, value)) {
            return Outcome{};
        }
        Outcome failed;
        failed.code = kStatusNotANumber;
        failed.action = "take as a number the answer";
        failed.subject = console.word;
        failed.detail = "write a whole number, such as 3, -90 or $5A";
        return failed;
    }
}
