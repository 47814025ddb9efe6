// SPDX-License-Identifier: GPL-2.0-or-later
// vt_conv: converts a two-colour BMP or PNG drawing of a race track into a
// Vantrel track file for the TI-89.

#include "base/file_system.hpp"
#include "base/run_exit.hpp"
#include "control/conversion_control.hpp"

int main(int argc, char** argv) {
    // From the very start: a break before the console is open is acted on at
    // its first question, and nothing ends the run past its clean-up.
    InstallExitSignalHandlers(InterruptSignal::BreakRequest);
    ProgramArguments arguments;
    TakeProgramArguments(argc, argv, arguments);
    return RunProgram([&] {
        const ConversionArguments given =
            ReadConversionArguments(arguments.argc, arguments.argv.data());
        Run run;
        StartConsole(run.console);
        RunConversion(run, given);
    });
}
