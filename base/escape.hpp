// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside (file names, answers, a track's name and comment) shown in
// a message or a report, so that it can neither break the line nor act on the
// terminal that shows it.
#pragma once

#include <string>
#include <string_view>

// The text with every byte that could act on a terminal or mislead the reader
// written out: control bytes (C0, DEL) and bytes that are not UTF-8 as \xNN, the
// C1 controls and the characters that reorder text or break lines (bidirectional
// overrides, embeddings, isolates and marks; line and paragraph separators) as
// \uNNNN, and the quote behind a backslash. Every other character, UTF-8
// letters and the backslash included, stays as it is, so that a path is shown
// as it was typed (C:\h\oval.89s), on every platform alike.
std::string EscapedText(std::string_view text);

// Whether the text holds nothing that EscapedText writes out but the quote:
// nothing that could act on a terminal.
bool IsHarmlessText(std::string_view text);

// The escaped text in double quotes, as messages name files and answers.
std::string Quoted(std::string_view text);

// The text as one word of a POSIX shell's command line, for a command that a
// message offers to be copied and run: as it is when no shell treats any of
// its characters specially, else in single quotes, else, when it holds what
// could act on a terminal, as $'...' with that written out as EscapedText
// writes it. It can neither break the message's line nor act on the terminal.
std::string ShellWord(std::string_view text);
