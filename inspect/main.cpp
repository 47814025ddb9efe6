// SPDX-License-Identifier: GPL-2.0-or-later
// vt_inspect: checks a Vantrel track file, shows what the game will get, and
// turns the track back into a picture.

#include "inspect/file_kind.hpp"
#include "inspect/inspect.hpp"
#include "inspect/track_pictures.hpp"

#include "base/bytefile.hpp"
#include "base/escape.hpp"
#include "base/failure.hpp"
#include "base/file_system.hpp"
#include "base/paths.hpp"
#include "base/report.hpp"
#include "base/run_exit.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: vt_inspect [--json] [--width N] [--png OUT.png] [--scale N] [--bmp OUT.bmp] "
    "TRACK.89s\n"
    "       vt_inspect --help | --version\n"
    "  checks a Vantrel track file and prints what it holds\n"
    "  --json       print the report as one JSON object, every check listed\n"
    "  --width N    read the picture as N pixels wide (default: the record's width x 8)\n"
    "  --png FILE   draw the track, its segments and start point into a PNG\n"
    "  --scale N    PNG pixels a track pixel (default: by the picture's size)\n"
    "  --bmp FILE   write the track as a 16-colour BMP that vt_conv converts back\n"
    "  FILE - writes the picture to standard output, and the report to standard error\n";

struct Options {
    std::string track;
    std::string png;
    std::string bmp;
    std::int32_t width = 0;
    int scale = 0;
    bool json = false;
};

// What was to go to standard output must have arrived there whole; when it
// did not, the run says so and fails.
int StatusAfterOutput(int status) {
    int sysError = 0;
    if (!FinishStandardOutput(sysError)) {
        ReportLine(std::string("cannot write standard output: ") + SystemErrorText(sysError));
        return kStatusTrackUnsound;
    }
    return status;
}

// One line that says what is wrong and where the usage is told.
[[noreturn]] void UsageError(const std::string& problem) {
    ReportLine(problem + " (see vt_inspect --help)");
    EndRun(kStatusUsage);
}

// Decimal digits with an optional "+" in front, as every number the programs
// take may have; nothing else (no blank, which strtol would skip).
int WholeNumber(const char* text, const char* option, int largest) {
    char* end = nullptr;
    errno = 0;
    const char* digits = *text == '+' ? text + 1 : text;
    const long value = *digits >= '0' && *digits <= '9' ? std::strtol(digits, &end, 10) : 0;
    if (errno != 0 || end == nullptr || *end != '\0' || value < 1 || value > largest) {
        UsageError(std::string(option) + " needs a whole number from 1 to " +
                   std::to_string(largest) + ", not " + Quoted(text));
    }
    return static_cast<int>(value);
}

Options ReadOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool takesValue = argument == "--width" || argument == "--png" ||
                                argument == "--scale" || argument == "--bmp";
        if (argument == "--help" || argument == "-h") {
            PutStandardOutput(kUsage + ManualLine("vt_inspect"));
            EndRun(StatusAfterOutput(kStatusTrackSound));
        }
        if (argument == "--version") {
            PutStandardOutput("vt_inspect " VT_VERSION "\n");
            EndRun(StatusAfterOutput(kStatusTrackSound));
        }
        if (argument == "--json") {
            options.json = true;
        } else if (takesValue) {
            if (i + 1 >= argc) {
                UsageError(argument + " needs a value");
            }
            const char* value = argv[++i];
            if ((argument == "--png" || argument == "--bmp") && *value == '\0') {
                UsageError(argument + " needs a file name");
            }
            if (argument == "--width") {
                options.width = WholeNumber(value, "--width", 32767);
            } else if (argument == "--scale") {
                options.scale = WholeNumber(value, "--scale", 64);
            } else if (argument == "--png") {
                options.png = value;
            } else {
                options.bmp = value;
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            UsageError("unknown option " + Quoted(argument));
        } else if (options.track.empty()) {
            options.track = argument;
        } else {
            UsageError("give one track file, not several");
        }
    }
    if (options.track.empty()) {
        UsageError("no track file given");
    }
    if (options.png == kStandardOutputName && options.bmp == kStandardOutputName) {
        UsageError("only one picture can go to standard output");
    }
    return options;
}

// The picture's name as the report shows it: quoted, as the lines that name
// files do.
std::string Shown(const std::string& path) {
    return path == kStandardOutputName ? "standard output" : Quoted(path);
}

// A file refused before its checks: one line on standard error, and with
// --json the refusal as JSON on standard output. A read that failed for want
// of memory ends as every failed allocation does.
[[noreturn]] void RefuseTrackFile(const Options& options, const std::string& problem,
                                  int sysError = 0) {
    const int status =
        sysError != 0 && CodeForSystemError(sysError, options.track) == kStatusOutOfMemory
            ? kStatusOutOfMemory
            : kStatusTrackUnsound;
    ReportLine(problem);
    if (options.json) {
        PutStandardOutput(FormatJsonRefusal(options.track, status, problem));
    }
    EndRun(StatusAfterOutput(status));
}

// Checks the track, writes the report and the pictures asked for, and ends
// with the status they give.
void InspectTrackFile(int argc, char** argv) {
    const Options options = ReadOptions(argc, argv);
    std::vector<std::uint8_t> bytes;
    std::string problem;
    int sysError = 0;
    // The pictures never replace the track read, under whatever name.
    const FileIdentity track = IdentityAtPath(options.track);
    if (!ReadTrackFile(options.track, bytes, problem, sysError)) {
        RefuseTrackFile(options, problem, sysError);
    }
    // A picture or any other file that is no link file is said to be what it is.
    const std::string notATrack = NotALinkFile(bytes, options.track);
    if (!notATrack.empty()) {
        RefuseTrackFile(options, notATrack);
    }
    const TrackReport report = InspectTrack(bytes, options.width);
    // Standard output holds the JSON alone, or the picture sent there; what
    // was written is said on standard error.
    const bool pictureToOutput =
        options.png == kStandardOutputName || options.bmp == kStandardOutputName;
    const bool toldOnError = options.json || pictureToOutput;
    const auto tell = [toldOnError](const std::string& line) {
        if (toldOnError) {
            WriteStandardError(line);
        } else {
            PutStandardOutput(line);
        }
    };
    const std::string text = options.json ? FormatJsonReport(report, options.track)
                                          : FormatReport(report, options.track);
    if (pictureToOutput) {
        WriteStandardError(text);
    } else {
        PutStandardOutput(text);
    }

    int status = report.failures.empty() ? kStatusTrackSound : kStatusTrackUnsound;
    // A picture in place whose folder could not be synced is said to be
    // written, and what failed after it is told too.
    const auto tellProblem = [&status](bool written, const char* picture, const std::string& why) {
        if (!why.empty()) {
            ReportLine((written ? std::string() : std::string("no ") + picture + " written: ") +
                       why);
            status = kStatusTrackUnsound;
        }
    };
    if (!options.png.empty()) {
        const int scale = options.scale > 0 ? options.scale : DefaultScale(report);
        problem.clear();
        const bool written = WriteTrackPng(report, scale, options.png, track, problem);
        if (written) {
            tell("  wrote " + Shown(options.png) + " (scale " + std::to_string(scale) + ")\n");
        }
        tellProblem(written, "PNG", problem);
    }
    if (!options.bmp.empty()) {
        problem.clear();
        const bool written = WriteTrackBmp(report, options.bmp, track, problem);
        if (written) {
            tell("  wrote " + Shown(options.bmp) +
                 (BmpConvertsInverted(report)
                      ? " (its bottom-left pixel is cleared: convert it with --invert)"
                      : "") +
                 "\n");
        }
        tellProblem(written, "BMP", problem);
    }
    EndRun(StatusAfterOutput(status));
}

} // namespace

int main(int argc, char** argv) {
    SetProgramName("vt_inspect"); // for the lines the base layer writes
    // A picture's temporary file goes with the run, and a write past the
    // file-size limit fails as an error rather than killing the process.
    InstallExitSignalHandlers(InterruptSignal::EndsRun);
    ProgramArguments arguments;
    TakeProgramArguments(argc, argv, arguments);
    return RunProgram([&] { InspectTrackFile(arguments.argc, arguments.argv.data()); });
}
