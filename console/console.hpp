// SPDX-License-Identifier: GPL-2.0-or-later
// The console: the user's terminal in raw mode for the whole run, with the
// program's own line editor. Prompts, echo and the usage text go to it and
// answers come from it, whatever the standard streams are.
#pragma once

#include "base/bytefile.hpp"
#include "base/failure.hpp"
#include "base/calculator_text.hpp"

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kAnswerLineLimit = 126;     // calculator characters an answer line holds
constexpr std::size_t kNumberWordLimit = 32;      // characters of a number word that count
constexpr const char* kTerminalPath = "/dev/tty"; // the process's own terminal

// Opens /dev/tty and puts it into raw mode; false (with the system's error)
// when the process has no terminal or cannot open it. Installs the handlers of
// the break request, of suspension and of the fatal signals.
bool OpenConsole(int& sysError);
// Uses the given descriptors as the console, as tests do with a pipe or a
// pseudo-terminal; raw mode is set only when readFd is a terminal.
void OpenConsoleOn(int readFd, int writeFd);
// Puts the terminal back as it was; safe to call more than once.
void RestoreConsole();

// Writes text at the cursor; acts on a pending break request afterwards.
void ConsoleWrite(std::string_view text);
// Writes the prompt and reads one answer line (0 to 126 characters), as UTF-8.
std::string AskText(std::string_view prompt);
// Writes the prompt and reads one number word; the rest of its line is discarded.
// A word that is not a number in the accepted form gives code 106.
Outcome AskNumber(std::string_view prompt, std::int16_t& value);

// Break request: pending input discarded, "^C" and a line end written, status 255.
[[noreturn]] void BreakRun();
// True when SIGINT has been received since the run began.
bool BreakRequested();
// Ends the run now when a break request is pending (Ctrl-C typed, SIGINT) or
// the terminal has gone away; keys typed ahead are kept for the next question.
void ActOnBreakRequest();

// Reads a pipe (ByteFile's FileKind::Pipe) to its end, or until it has given
// more than limit bytes. While it waits for the pipe's writer a break request
// ends the run, and keys typed meanwhile are kept for the first question.
Outcome ReadPipeWhole(ByteFile& file, std::int64_t limit, PipeReading& reading);

// The line editor, one key at a time. Escape sequences of extended keys are
// consumed whole and never stored. A character is kept only when the
// calculator has it (as a code of 32 to 255, 127 excepted): the answers go
// into the track in the calculator's character set. Ctrl-Z asks for the
// program to be suspended.
enum class KeyResult { Continue, LineDone, Break, Suspend };

struct LineEditor {
    std::string line;           // the kept characters, as UTF-8 whatever the terminal sends
    std::size_t characters = 0; // characters in line: each is one calculator character
    TextEncoding encoding = TextEncoding::Utf8; // what the terminal's bytes are
    std::string partial; // the first bytes of a UTF-8 character still being typed
    int escapeState = 0;
    bool lastWasCr = false;
};

// Empties the line, as at the start of an answer.
void ClearLine(LineEditor& editor);
// Feeds one key byte; echo receives what is to be written to the screen.
KeyResult EditLine(LineEditor& editor, unsigned char key, std::string& echo);

// A number word: optional sign, then decimal digits or "$" and hexadecimal
// digits. Gives the low 16 bits as a signed value; false when the word is not
// a number in that form or out of its range.
bool ParseNumberWord(std::string_view word, std::int16_t& value);
