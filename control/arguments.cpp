// SPDX-License-Identifier: GPL-2.0-or-later
// vt_conv's command line and the texts that describe it.

#include "control/arguments.hpp"

#include "base/paths.hpp"
#include "base/report.hpp"
#include "base/run_exit.hpp"
#include "picture/threshold.hpp"

#include <string_view>

// Turns the command line into one ConversionArguments and holds the texts that describe the
// program. A first argument of --help or --version is answered before any option is read;
// otherwise a single pass takes options from the front and stops at the first other word, which
// becomes the picture. A refusal ends the run from inside the parser, so a caller that gets a
// result can use it unchecked, except that the picture may be absent. This text ends its lines
// with "\r\n" because it is written to the console, whose raw mode need not return the carriage on
// "\n" alone.
const char* const kUsageText = "usage : VT_CONV file\r\n"
                               "\r\n"
                               "file is a PNG or BMP picture of the track in two colours, "
                               "with its extension; vt_conv --help tells more.\r\n";

namespace {

// --help: on standard output, with plain line ends, as any command-line
// program's; it needs no terminal.
constexpr const char* kHelpText =
    "usage: vt_conv [--threshold[=PERCENT]] [--invert] PICTURE\n"
    "       vt_conv --help | --version\n"
    "Turns a two-colour drawing of a race track (a PNG or BMP picture) into a\n"
    "track for Vantrel, the TI-89 racing game: NAME.89s, a link file to send to\n"
    "the calculator.\n"
    "\n"
    "It asks in the terminal for the track's name (8 characters at most; it names\n"
    "the file too), then shows the picture in a window. There, click with the left\n"
    "button the two ends of each of the four segments, then the car's start\n"
    "position: nine clicks. The fourth segment becomes part of the track, in the\n"
    "marked colour (the colour of the picture's bottom-left pixel). Back in the\n"
    "terminal it asks for the number of laps, the start angle in degrees, and a\n"
    "comment of up to 126 characters for the calculator's VAR-LINK screen.\n"
    "Names and comments take the calculator's own characters; a key for a\n"
    "character the calculator lacks is not taken.\n"
    "\n"
    "In the window (its strip below the picture says which point comes next):\n"
    "  left button                place the next point\n"
    "  Backspace or right button  take back the last point placed\n"
    "  arrow keys                 move the pointer by one picture pixel\n"
    "  close it                   end the run; no track is written\n"
    "A picture shown below twice its size gets a magnifier beside the pointer.\n"
    "When NAME.89s exists and is a sound track of this picture's size, its\n"
    "segments and start are shown faintly as a guide; nothing is taken from it.\n"
    "In the answers:\n"
    "  Backspace     erase the last character\n"
    "  Ctrl-U        erase the line\n"
    "  Ctrl-C        end the run\n"
    "\n"
    "--threshold[=PERCENT] takes a picture of many colours (an anti-aliased drawing)\n"
    "in two: each pixel by its grey level, dark below PERCENT % (0 to 100, default\n"
    "50); the pixels on the bottom-left pixel's side are marked.\n"
    "--invert swaps the two colours: the bottom-left pixel's colour (or side) is\n"
    "cleared and every other pixel marked, for a drawing whose walls are not the\n"
    "bottom-left pixel's colour; the columns that widen the picture stay marked.\n"
    "\n"
    "Exit status: 0 the track was written, or this text or the usage shown;\n"
    "1 no display for the window; 64 a bad option; 65 the picture cannot be\n"
    "converted (a line on standard error says why); 69 no terminal for the\n"
    "questions; 106 an answer is not a number; 255 Ctrl-C, the window closed or\n"
    "the terminal gone; 2 to 5 and 100 to 162 a file could not be read or written\n"
    "(a line on standard error says which and why); 203 not enough memory.\n"
    "\n"
    "vt_build makes the same track without the window and the questions;\n"
    "vt_inspect checks a track.\n";

// Joined at compile time, so VT_VERSION has to be a macro that expands to a string literal.
constexpr const char* kVersionText = "vt_conv " VT_VERSION "\n";

} // namespace

ConversionArguments ReadConversionArguments(int argc, char** argv) {
    ConversionArguments arguments;
    // With argc 0, argv[0] is a null pointer, from which no std::string may be built; hence the
    // fixed name.
    arguments.program = argc > 0 ? argv[0] : "vt_conv";
    // Index of the first argument not yet taken, shared by the steps below: for "vt_conv --invert
    // a.png" it goes from 1 to 2 and stays there for the picture.
    int next = 1;
    if (argc > next) {
        const std::string_view first = argv[next];
        if (first == "--help" || first == "--version") {
            // The help branch yields a std::string, so the conditional converts kVersionText to
            // one too.
            PutStandardOutput(first == "--help" ? kHelpText + ManualLine("vt_conv") : kVersionText);
            EndRun(kStatusDone);
        }
    }
    // Callers rely on this not returning: the code after each call carries on as if the check had
    // passed.
    const auto refuse = [](const std::string& problem) {
        ReportLine(problem + " (see vt_conv --help)");
        EndRun(kStatusBadOption);
    };
    for (; argc > next; ++next) {
        const std::string_view argument = argv[next];
        if (IsThresholdOption(argument)) {
            std::string problem;
            // Tested before the assignment below, which would overwrite the first value. The
            // optional itself marks the option as seen, so a threshold of 0 counts as given.
            if (arguments.threshold.has_value()) {
                refuse("--threshold is given twice");
            }
            arguments.threshold = ReadThresholdOption(argument, problem);
            if (!arguments.threshold.has_value()) {
                refuse(problem);
            }
        } else if (argument == "--invert") {
            if (arguments.invert) {
                refuse("--invert is given twice");
            }
            arguments.invert = true;
        } else {
            // Leaves without advancing next, so that it still points at the picture.
            break;
        }
    }
    // False when the options used up every argument: "vt_conv --invert" has argc 2 and ends with
    // next at 2, so picture stays empty.
    if (argc > next) {
        arguments.picture = argv[next];
    }
    return arguments;
}
