// SPDX-License-Identifier: GPL-2.0-or-later
// vt_process_timer: times whole processes, as a user's shell would run them
// but without a shell in the measurement: fork, exec, wait. A command may be a
// pipeline of two, joined by ":::", with the first one's output going to the
// second's input.
//
//   vt_process_timer [--runs=N] [--warmup=N] [--stdin=FILE] [--stdout=FILE]
//                    [--stderr=FILE] [--status=N] -- COMMAND ARGS... [::: COMMAND ARGS...]
//
// Prints "median_ms=... min_ms=... mean_ms=... runs=N". Every run must end
// with status 0, or the one given.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    int runs = 30;
    int warmup = 3;
    std::string stdinPath = "/dev/null";
    std::string stdoutPath = "/dev/null";
    std::string stderrPath = "/dev/null";
    int status = 0;
    std::vector<std::vector<char*>> stages; // each null-terminated for execvp
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "vt_process_timer: %s\n", message.c_str());
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        const std::string_view arg = argv[i];
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const std::string value(equals == std::string_view::npos ? "" : arg.substr(equals + 1));
        if (name == "--runs") {
            options.runs = std::atoi(value.c_str());
        } else if (name == "--warmup") {
            options.warmup = std::atoi(value.c_str());
        } else if (name == "--stdin") {
            options.stdinPath = value;
        } else if (name == "--stdout") {
            options.stdoutPath = value;
        } else if (name == "--status") {
            options.status = std::atoi(value.c_str());
        } else if (name == "--stderr") {
            options.stderrPath = value;
        } else {
            Fail("unknown option " + std::string(arg));
        }
    }
    options.stages.emplace_back();
    for (++i; i < argc; ++i) {
        if (std::string_view(argv[i]) == ":::") {
            options.stages.back().push_back(nullptr);
            options.stages.emplace_back();
        } else {
            options.stages.back().push_back(argv[i]);
        }
    }
    options.stages.back().push_back(nullptr);
    if (options.runs < 1 || options.stages.size() > 2 || options.stages.front().size() < 2 ||
        options.stages.back().size() < 2) {
        Fail("usage: vt_process_timer [--runs=N] [--warmup=N] [--stdin=FILE] [--stdout=FILE] "
             "[--stderr=FILE] [--status=N] -- "
             "COMMAND ARGS... [::: COMMAND ARGS...]");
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

pid_t Start(std::vector<char*>& command, int inFd, int outFd, int errFd) {
    const pid_t pid = fork();
    if (pid < 0) {
        Fail(std::string("cannot fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        dup2(inFd, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        execvp(command[0], command.data());
        std::fprintf(stderr, "vt_process_timer: cannot run %s: %s\n", command[0],
                     std::strerror(errno));
        _exit(127);
    }
    return pid;
}

void Await(pid_t pid, const char* name, int expected) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            Fail(std::string("cannot wait: ") + std::strerror(errno));
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) {
        Fail(std::string(name) + " ended with status " +
             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
    }
}

// One run, from the first fork to the last wait, in milliseconds.
double RunOnce(Options& options) {
    const int inFd = OpenOrFail(options.stdinPath, O_RDONLY);
    const int outFd = OpenOrFail(options.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC);
    const int errFd = OpenOrFail(options.stderrPath, O_WRONLY | O_CREAT | O_APPEND);
    const auto begin = std::chrono::steady_clock::now();
    if (options.stages.size() == 1) {
        Await(Start(options.stages[0], inFd, outFd, errFd), options.stages[0][0], options.status);
    } else {
        int joint[2];
        if (pipe2(joint, O_CLOEXEC) != 0) {
            Fail(std::string("cannot make a pipe: ") + std::strerror(errno));
        }
        const pid_t first = Start(options.stages[0], inFd, joint[1], errFd);
        const pid_t second = Start(options.stages[1], joint[0], outFd, errFd);
        close(joint[0]);
        close(joint[1]);
        Await(first, options.stages[0][0], 0);
        Await(second, options.stages[1][0], options.status);
    }
    const auto end = std::chrono::steady_clock::now();
    close(inFd);
    close(outFd);
    close(errFd);
    return std::chrono::duration<double, std::milli>(end - begin).count();
}

} // namespace

int main(int argc, char** argv) {
    Options options = ParseOptions(argc, argv);
    for (int i = 0; i < options.warmup; ++i) {
        RunOnce(options);
    }
    std::vector<double> times;
    for (int i = 0; i < options.runs; ++i) {
        times.push_back(RunOnce(options));
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    double sum = 0;
    for (const double t : times) {
        sum += t;
    }
    std::printf("median_ms=%.3f min_ms=%.3f mean_ms=%.3f runs=%zu\n", median, times.front(),
                sum / static_cast<double>(n), n);
    return 0;
}
