// SPDX-License-Identifier: GPL-2.0-or-later
// vt_conv_scripted: vt_conv's own conversion control with the headless window,
// for timing whole runs. The command line is vt_conv's; the nine clicks come
// from the file named by VT_BENCH_CLICKS ("x y" a line), the answers from
// standard input, and the prompts with their echo go to standard output. The
// answers are read whole first and given to the console through a pipe that
// stays open, as a terminal does: the end of a file would count as the
// terminal going away.
//
//   VT_BENCH_CLICKS=ring.clicks vt_conv_scripted ring.bmp < answers

#include "bench/bench_track.hpp"
#include "console/console.hpp"
#include "control/conversion_control.hpp"
#include "surface/window_script.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Each question takes one line at least, and the number questions pass over
// blank ones, so four lines that are not blank answer every question.
bool HoldsFourAnswers(const std::string& answers) {
    int filledLines = 0;
    bool filled = false;
    for (const char c : answers + "\n") {
        if (c == '\r' || c == '\n') {
            filledLines += filled ? 1 : 0;
            filled = false;
        } else if (c != ' ' && c != '\t') {
            filled = true;
        }
    }
    return filledLines >= 4;
}

} // namespace

int main(int argc, char** argv) {
    const char* clicksPath = std::getenv("VT_BENCH_CLICKS");
    if (argc < 2 || clicksPath == nullptr) {
        std::fprintf(stderr, "usage: VT_BENCH_CLICKS=FILE vt_conv_scripted PICTURE < ANSWERS\n");
        return 2;
    }
    std::ifstream in(clicksPath);
    std::stringstream text;
    text << in.rdbuf();
    BenchClicks clicks;
    if (!in || !ParseClicks(text.str(), clicks)) {
        std::fprintf(stderr, "vt_conv_scripted: %s does not hold nine clicks\n", clicksPath);
        return 2;
    }
    std::string answers;
    char bytes[4096];
    for (ssize_t n; (n = read(STDIN_FILENO, bytes, sizeof bytes)) > 0;) {
        answers.append(bytes, static_cast<std::size_t>(n));
    }
    // The pipe's writing end stays open, so answers that run out would leave
    // the console waiting for ever: four answer lines that are not blank are required.
    if (!HoldsFourAnswers(answers)) {
        std::fprintf(stderr, "vt_conv_scripted: standard input must hold four answer lines "
                             "that are not blank (name, laps, start angle, comment)\n");
        return 2;
    }
    int console[2];
    // The answers are far smaller than a pipe holds, so the write never blocks.
    if (answers.size() > 4096 || pipe(console) != 0 ||
        write(console[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) {
        std::fprintf(stderr, "vt_conv_scripted: cannot queue the answers\n");
        return 2;
    }
    OpenConsoleOn(console[0], STDOUT_FILENO);
    ScriptWindowEvents(ClickEvents(clicks));
    RunConversion(argc, argv);
}
