// SPDX-License-Identifier: GPL-2.0-or-later
// vt_process_timer: times whole processes side by side, as a user's shell would
// run them but without a shell in the measurement: fork, exec, wait. The
// commands are run in rounds, each round running every command once, the
// first command of a round moving on by one each round, so that a change in
// the machine's load falls on every command alike.
//
//   vt_process_timer [--rounds=N] [--warmup=N] COMMAND [::: COMMAND]...
//   COMMAND:  LABEL [--stdin=FILE] [--stdout=FILE] [--status=N] PROGRAM ARGS...
//
// Prints one line a command:
//   LABEL median_ms=... min_ms=... max_ms=... maxrss_kib=... runs=N
// where maxrss_kib is the largest peak resident set size of its runs. Every run
// must end with status 0, or the one given.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Command {
    std::string label;
    std::string stdinPath = "/dev/null";
    std::string stdoutPath = "/dev/null";
    int status = 0;
    std::vector<char*> argv; // null-terminated for execv
    std::vector<double> times;
    long maxRssKib = 0;
};

struct Options {
    int rounds = 21;
    int warmup = 2;
    std::vector<Command> commands;
};

constexpr std::string_view kUsage =
    "usage: vt_process_timer [--rounds=N] [--warmup=N] COMMAND [::: COMMAND]...\n"
    "       COMMAND: LABEL [--stdin=FILE] [--stdout=FILE] [--status=N] PROGRAM ARGS...";

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "vt_process_timer: %s\n", message.c_str());
    std::exit(2);
}

// The value of "--name=value" when arg has that name.
bool OptionValue(std::string_view arg, std::string_view name, std::string& value) {
    if (!arg.starts_with(name) || arg.size() <= name.size() || arg[name.size()] != '=') {
        return false;
    }
    value = std::string(arg.substr(name.size() + 1));
    return true;
}

// A count of at least least, or a failure naming the option.
int CountOption(const std::string& value, std::string_view name, int least) {
    char* end = nullptr;
    const long count = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || count < least || count > 100000) {
        Fail(std::string(name) + " takes a whole number of at least " + std::to_string(least));
    }
    return static_cast<int>(count);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    int i = 1;
    std::string value;
    for (; i < argc && std::string_view(argv[i]).starts_with("--"); ++i) {
        if (OptionValue(argv[i], "--rounds", value)) {
            options.rounds = CountOption(value, "--rounds", 1);
        } else if (OptionValue(argv[i], "--warmup", value)) {
            options.warmup = CountOption(value, "--warmup", 0);
        } else {
            Fail("unknown option " + std::string(argv[i]) + "\n" + std::string(kUsage));
        }
    }
    while (i < argc) {
        Command command;
        command.label = argv[i++];
        for (; i < argc && std::string_view(argv[i]).starts_with("--"); ++i) {
            if (OptionValue(argv[i], "--stdin", value)) {
                command.stdinPath = value;
            } else if (OptionValue(argv[i], "--stdout", value)) {
                command.stdoutPath = value;
            } else if (OptionValue(argv[i], "--status", value)) {
                command.status = CountOption(value, "--status", 0);
            } else {
                Fail("unknown option " + std::string(argv[i]) + " of " + command.label);
            }
        }
        for (; i < argc && std::string_view(argv[i]) != ":::"; ++i) {
            command.argv.push_back(argv[i]);
        }
        if (command.argv.empty()) {
            Fail(command.label + " names no program\n" + std::string(kUsage));
        }
        command.argv.push_back(nullptr);
        options.commands.push_back(std::move(command));
        if (i < argc) {
            ++i; // ":::"
        }
    }
    if (options.commands.empty()) {
        Fail(std::string(kUsage));
    }
    return options;
}

int OpenOrFail(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail("cannot open " + path + ": " + std::strerror(errno));
    }
    return fd;
}

// One run, from the fork to the wait, in milliseconds; the peak resident set
// size of the run is kept with the command.
double RunOnce(Command& command) {
    const int inFd = OpenOrFail(command.stdinPath, O_RDONLY);
    const int outFd = OpenOrFail(command.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC);
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        Fail(std::string("cannot fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        dup2(inFd, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        execv(command.argv[0], command.argv.data());
        std::fprintf(stderr, "vt_process_timer: cannot run %s: %s\n", command.argv[0],
                     std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            Fail(std::string("cannot wait: ") + std::strerror(errno));
        }
    }
    const auto end = std::chrono::steady_clock::now();
    close(inFd);
    close(outFd);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != command.status) {
        Fail(command.label + " (" + command.argv[0] + ") ended with status " +
             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
    }
    command.maxRssKib = std::max(command.maxRssKib, usage.ru_maxrss);
    return std::chrono::duration<double, std::milli>(end - begin).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options = ParseOptions(argc, argv);
    const std::size_t count = options.commands.size();
    for (int round = 0; round < options.warmup + options.rounds; ++round) {
        for (std::size_t k = 0; k < count; ++k) {
            Command& command = options.commands[(static_cast<std::size_t>(round) + k) % count];
            const double ms = RunOnce(command);
            if (round >= options.warmup) {
                command.times.push_back(ms);
            }
        }
    }
    for (const Command& command : options.commands) {
        const auto [least, most] = std::minmax_element(command.times.begin(), command.times.end());
        std::printf("%s median_ms=%.3f min_ms=%.3f max_ms=%.3f maxrss_kib=%ld runs=%zu\n",
                    command.label.c_str(), Median(command.times), *least, *most, command.maxRssKib,
                    command.times.size());
    }
    return 0;
}
