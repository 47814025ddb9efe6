// SPDX-License-Identifier: GPL-2.0-or-later
// vt_build: makes a Vantrel track from a two-colour picture without a window
// or a terminal, with the placement and the answers given on the command line
// or taken from an earlier track.

#include "base/file_system.hpp"
#include "base/report.hpp"
#include "base/run_exit.hpp"
#include "builder/build_options.hpp"
#include "builder/build_run.hpp"

int main(int argc, char** argv) {
    SetProgramName("vt_build");
    // No console: Ctrl-C ends the run at once, its temporary file removed.
    InstallExitSignalHandlers(InterruptSignal::EndsRun);
    ProgramArguments arguments;
    TakeProgramArguments(argc, argv, arguments);
    return RunProgram([&] {
        const BuildOptions options = ReadBuildOptions(arguments.argc, arguments.argv.data());
        Run run;
        RunBuild(run, options);
    });
}
