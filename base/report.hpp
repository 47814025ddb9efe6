// SPDX-License-Identifier: GPL-2.0-or-later
// The lines in words that a run writes on standard error: notes, refusals,
// and what failed and why.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The name that opens every line on standard error ("vt_conv" unless set).
void SetProgramName(const char* name);
// One line on standard error, prefixed "<program>: ", ended to suit a raw terminal.
void ReportLine(std::string_view message);
// The whole line ReportLine writes for the message, line end included.
std::string ReportText(std::string_view message);
// The message of the last line reported, without the program's name: what a
// caller that shows no standard error (the web page) tells the user.
const std::string& LastReportedLine();
// Keeps the message of every line reported from now on in lines too, until
// called with none: the web page shows a call's lines in its own words.
void KeepReportedLines(std::vector<std::string>* lines);
