// SPDX-License-Identifier: GPL-2.0-or-later
// vt_conv_bench: the conversion sequence in process, on the benchmark's own
// pictures, with their placement and answers given. Each iteration is one
// whole conversion into a temporary directory; the counters give the time of
// each part of the sequence, as the sequence itself records them.
//
//   vt_conv_bench [--pictures=DIR] [benchmark options]   run on DIR's pictures
//                                                        (default: written anew)
//   vt_conv_bench --write-pictures=DIR                   write the pictures and
//                                                        their clicks, then stop
//   vt_conv_bench --write-largest=DIR                    write the largest picture
//                                                        and its placement, then stop

#include "bench/bench_track.hpp"
#include "bench/scripted_conversion.hpp"
#include "console/questions.hpp"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// main fills both paths before any benchmark runs. They are the same directory when the program
// writes its own pictures.
struct BenchSetup {
    std::string pictureDir;
    std::string workDir; // holds the track file while the benchmarks run
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "vt_conv_bench: %s\n", message.c_str());
    std::exit(1);
}

// kAvgIterations divides the value by the number of iterations, so nanoseconds must be the total
// over all of them: 6000000 over 3 iterations shows as 2000.
void AddCounter(benchmark::State& state, const char* name, std::int64_t nanoseconds) {
    // Microseconds per conversion.
    state.counters[name] = benchmark::Counter(static_cast<double>(nanoseconds) / 1000.0,
                                              benchmark::Counter::kAvgIterations);
}

// Whether the picture reader takes the picture (a form it may not read yet is
// skipped rather than ending the run).
bool ReaderTakes(const std::string& path, std::string& problem) {
    ByteFile picture;
    if (OpenForReading(picture, path).code != 0) {
        problem = "cannot open " + path;
        return false;
    }
    PictureFormat format;
    Console console; // none opened: nothing to break the check
    const bool takes = ReadPictureFormat(console, picture, format, problem);
    CloseFile(picture);
    return takes;
}

void BM_Conversion(benchmark::State& state, const BenchSetup& setup, const BenchPicture& picture) {
    const std::string path = setup.pictureDir + "/" + picture.name + "." + BenchExtension(picture);
    const BenchClicks clicks = ClicksOnRing(picture);
    std::string problem;
    if (!ReaderTakes(path, problem)) {
        state.SkipWithError(problem.c_str());
        return;
    }
    BenchTimes times;
    for (auto _ : state) {
        RunBenchConversion(path, clicks, &times);
    }
    AddCounter(state, "check_us", times.checkPicture);
    AddCounter(state, "load_us", times.steps.loadPicture);
    AddCounter(state, "fits_us", times.steps.checkTrackFits);
    AddCounter(state, "encode_us", times.steps.writeRunStream);
    AddCounter(state, "record_us", times.steps.writeRecord);
    AddCounter(state, "finish_us", times.steps.finishTrackFile);
    state.SetLabel(picture.name);
}

void MakeWorkDir(BenchSetup& setup) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/vt_conv_bench.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        Fail("cannot make a temporary directory: " + std::string(std::strerror(errno)));
    }
    setup.workDir = pattern;
    if (chdir(setup.workDir.c_str()) != 0) {
        Fail("cannot enter " + setup.workDir + ": " + std::strerror(errno));
    }
}

void RemoveWorkDir(const BenchSetup& setup, bool ownPictures) {
    std::string ignored;
    unlink(std::string(kBenchTrackFile).c_str());
    if (ownPictures) {
        for (const BenchPicture& picture : BenchPictures()) {
            const std::string base = setup.workDir + "/" + picture.name;
            for (const std::string& extension :
                 {BenchExtension(picture), std::string("clicks"), std::string("placement")}) {
                unlink((base + "." + extension).c_str());
            }
        }
    }
    if (chdir("/") == 0) {
        rmdir(setup.workDir.c_str());
    }
}

// Has to run before MakeWorkDir changes the current directory, or a relative path would be
// resolved against the temporary one. With /data as the current directory, "pics" becomes
// "/data/pics"; an empty path becomes "/data/", so it still counts as a directory given.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) {
        Fail("cannot find the current directory");
    }
    return std::string(here) + "/" + path;
}

} // namespace

int main(int argc, char** argv) {
    constexpr std::string_view kWriteOption = "--write-pictures=";
    constexpr std::string_view kPicturesOption = "--pictures=";
    constexpr std::string_view kWriteLargestOption = "--write-largest=";
    BenchSetup setup;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(kWriteLargestOption)) {
            std::string reason;
            if (!WriteLargestBenchFiles(std::string(arg.substr(kWriteLargestOption.size())),
                                        reason)) {
                Fail("cannot write the largest picture: " + reason);
            }
            return 0;
        }
        if (arg.starts_with(kWriteOption)) {
            std::string reason;
            if (!WriteBenchFiles(std::string(arg.substr(kWriteOption.size())), reason)) {
                Fail("cannot write the pictures: " + reason);
            }
            return 0;
        }
        if (arg.starts_with(kPicturesOption)) {
            setup.pictureDir = AbsolutePath(std::string(arg.substr(kPicturesOption.size())));
        } else {
            rest.push_back(argv[i]);
        }
    }

    MakeWorkDir(setup);
    const bool ownPictures = setup.pictureDir.empty();
    if (ownPictures) {
        setup.pictureDir = setup.workDir;
        std::string reason;
        if (!WriteBenchFiles(setup.pictureDir, reason)) {
            Fail("cannot write the pictures: " + reason);
        }
    }
    for (const BenchPicture& picture : BenchPictures()) {
        benchmark::RegisterBenchmark(
            ("BM_Conversion/" + picture.name).c_str(),
            [&setup, &picture](benchmark::State& state) { BM_Conversion(state, setup, picture); })
            ->Unit(benchmark::kMicrosecond);
    }

    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveWorkDir(setup, ownPictures);
    return 0;
}
