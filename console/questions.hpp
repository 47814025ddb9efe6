// SPDX-License-Identifier: GPL-2.0-or-later
// The console: the user's terminal for the whole run, with the program's own
// line editor. Prompts, echo and the usage text go to it and answers come from
// it, whatever the standard streams are. The same on every platform, over the
// platform's terminal (terminal.hpp).
#pragma once

#include "base/bytefile.hpp"
#include "base/failure.hpp"
#include "console/line_editor.hpp"
#include "console/terminal.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// The console of one run: its terminal, the keys read from it but not yet
// used, and the question being asked. A program without questions (vt_build,
// the page) has one that is never opened: it has no break to act on.
struct Console {
    Terminal terminal;
    std::deque<unsigned char> pending; // keys read from the terminal but not yet used
    LineEditor editor;
    std::string prompt;  // of the question being asked, drawn again after a suspension
    bool open = false;   // opened on a terminal
    unsigned worked = 0; // steps of long work since the terminal's keys were last gathered
    std::string word;    // the number word last read, which a refusal of it names
};

// Opens the process's own terminal as the console; false (with the system's
// error) when the process has none or cannot open it. Installs the handlers of
// the break request, of suspension and of the fatal signals.
bool OpenConsole(Console& console, int& sysError);
// Uses the given handles as the console, as tests do with a pipe or a
// pseudo-terminal; raw mode is set only when input is a terminal.
void OpenConsoleOn(Console& console, SystemHandle input, SystemHandle output);

// Writes text at the cursor; acts on a pending break request afterwards.
void ConsoleWrite(Console& console, std::string_view text);
// Writes the prompt and reads one answer line of 0 to limit calculator
// characters, as UTF-8; the editor takes no character beyond the limit.
std::string AskText(Console& console, std::string_view prompt, std::size_t limit);
// Writes the prompt and reads one number word; the rest of its line is discarded.
// A word that is not a number in the accepted form gives code 106.
Outcome AskNumber(Console& console, std::string_view prompt, std::int16_t& value);

// A line that a hang-up says after its own, for the run's user to go on from.
void SetHangUpFollowUp(std::string_view line);

// Whether a break request waits to be acted on (Ctrl-C typed, or SIGINT),
// without acting on it: keys typed meanwhile stay for the next question.
bool BreakIsPending(Console& console);

// Break request: pending input discarded, "^C" and a line end written, status 255.
[[noreturn]] void BreakRun(Console& console);
// Ends the run now when a break request is pending (Ctrl-C typed, SIGINT) or
// the terminal has gone away; keys typed ahead are kept for the next question.
void ActOnBreakRequest(Console& console);
// The same between the steps of long work (a picture's rows), cheaply: the
// terminal's keys are gathered only every few steps. Nothing where no console
// was opened.
void ActOnBreakWhileWorking(Console& console);

// Reads a pipe (ByteFile's FileKind::Pipe) to its end, or until it has given
// more than limit bytes; it may be called again with a higher limit. While it
// waits for the pipe's writer a break request ends the run, and keys typed
// meanwhile are kept for the first question.
Outcome ReadPipeWhole(Console& console, ByteFile& file, std::int64_t limit, PipeReading& reading);
