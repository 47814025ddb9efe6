// SPDX-License-Identifier: GPL-2.0-or-later
// Process, terminal and window helpers for the end-to-end tests.

#include "tests/e2e/harness.hpp"

#include "tests/e2e/window_close.hpp"
#include "tests/support/display_pool.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Starts programs in child processes, with a pseudo-terminal or in a session without one, gathers
// what they write, and drives their X windows through xdotool. A launch becomes argument arrays
// and pipes before fork; the child side sets itself up and calls execve, while the parent side
// keeps the descriptors in a Child. From then on Pump moves bytes from those descriptors into the
// Child's strings, ReapIfEnded records the exit, and DrainOutput takes what is left after it. The
// pointer and title helpers work on a ProgramWindow, so FindWindow has to fill that in first.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The display this test was given, named before any test reads DISPLAY (the
// fault matrix's rows read it as they are made).
[[maybe_unused]] const bool kDisplayChosen = (UseTheDisplayPool(), true);

// Serves as both user id and group id. A plain number needs no user database lookup, which would
// not be async-signal-safe between fork and exec.
constexpr uid_t kNobodyId = 65534;

using Clock = std::chrono::steady_clock;

// Rounds down and stops at 0, so 0.9 ms left counts as no time left. The result must not be
// negative: poll would take that as a wait without end.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Argument and environment arrays for execve, built before fork.
struct ExecArrays {
    // Owns the bytes that argv and envp point into, so it must stay unchanged for as long as those
    // pointers are used.
    std::vector<std::string> strings;
    // Ends with a null pointer, as does envp, because execve finds the end of each array that way.
    std::vector<char*> argv;
    std::vector<char*> envp;
};

ExecArrays MakeExecArrays(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& environment) {
    ExecArrays arrays;
    arrays.strings.push_back(program);
    arrays.strings.insert(arrays.strings.end(), args.begin(), args.end());
    // Marks where arguments end and environment begins: a program with two arguments gives 3, so
    // strings 0 to 2 go to argv and the rest to envp.
    const std::size_t argCount = arrays.strings.size();
    arrays.strings.insert(arrays.strings.end(), environment.begin(), environment.end());
    // Pointers are taken after the last insertion. A growing vector moves its strings, and a short
    // string keeps its characters inside the object, so earlier pointers would dangle.
    for (std::size_t i = 0; i < arrays.strings.size(); ++i) {
        (i < argCount ? arrays.argv : arrays.envp).push_back(arrays.strings[i].data());
    }
    arrays.argv.push_back(nullptr);
    arrays.envp.push_back(nullptr);
    // Leaves by move or in place, which keeps the strings where they are. A copy of this struct
    // would still point into the strings of the first one.
    return arrays;
}

// ReadInto reads until EAGAIN, so a descriptor that has not been through here would block it. The
// status flags are read first so that the others stay set.
void SetNonBlockingAndCloseOnExec(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// What a run as nobody reads from the build, copied to a folder of its own that
// every user may enter: the build may lie below a folder that only its owner
// can enter, as a fresh clone in a mktemp folder does. Removed at exit.
struct CopiesForAll {
    // Empty until TheCopiesForAll has made the folder, and then there is nothing for the
    // destructor to remove.
    std::string folder;
    ~CopiesForAll() {
        if (!folder.empty()) {
            // With an error_code a failed removal is not thrown as a filesystem_error; an
            // exception leaving a destructor would end the process.
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    }
};

// Mode 0644, for files that are read but not run.
constexpr fs::perms kReadByAll =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
// Mode 0755. It also serves for the folder itself, where the execute bits are what lets other
// users enter.
constexpr fs::perms kRunByAll =
    kReadByAll | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// The copy of the file in the folder (made on first use), with these permissions;
// empty when it cannot be made.
std::string CopyForAll(CopiesForAll& copies, const std::string& path, fs::perms mode) {
    // Keeps just the last part of the path, so a program at build/x/prog becomes prog in the
    // folder, and a later call for it finds the copy already there.
    const std::string copy = copies.folder + "/" + fs::path(path).filename().string();
    std::error_code failed;
    if (!fs::exists(copy, failed)) {
        fs::copy_file(path, copy, failed);
        if (!failed) {
            // Set explicitly, since the source file's own mode may give other users no access.
            fs::permissions(copy, mode, failed);
        }
    }
    // ADD_FAILURE records the failure but does not leave the function, so the empty result is what
    // tells the caller.
    if (failed) {
        ADD_FAILURE() << "copying " << path << " for nobody: " << failed.message();
        return "";
    }
    return copy;
}

CopiesForAll& TheCopiesForAll() {
    // Made on the first call and destroyed at normal exit, which is when the folder goes. While
    // the folder is still empty, a later call tries again to make it.
    static CopiesForAll copies;
    if (copies.folder.empty()) {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X characters in place.
        char pattern[] = "/tmp/vt_e2e_program.XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
            return copies;
        }
        copies.folder = pattern;
        std::error_code failed;
        // mkdtemp makes the folder with mode 0700, which would keep nobody out.
        fs::permissions(copies.folder, kRunByAll, failed);
        if (failed) {
            ADD_FAILURE() << "opening " << copies.folder << " to all: " << failed.message();
        }
    }
    return copies;
}

// ExecProgram tests the same condition before it gives up root. The two must agree, or the program
// would run as nobody from a path that nobody may not be able to reach. Without root the launch
// keeps the harness's own user.
bool RunsAsNobody(const Launch& launch) {
    return launch.unprivileged && geteuid() == 0;
}

// The program the launch runs.
std::string ProgramFor(const Launch& launch) {
    // An empty program name stands for the program under test, ProgramPath().
    const std::string program = launch.program.empty() ? ProgramPath() : launch.program;
    return RunsAsNobody(launch) ? CopyForAll(TheCopiesForAll(), program, kRunByAll) : program;
}

// The launch's environment; for a run as nobody, a file that the sanitizers'
// options name (suppressions=PATH) is taken from the folder every user can enter.
std::vector<std::string> EnvironmentFor(const Launch& launch) {
    std::vector<std::string> environment = launch.environment;
    if (!RunsAsNobody(launch)) {
        return environment;
    }
    constexpr std::string_view kKey = "suppressions=";
    for (std::string& entry : environment) {
        // The part before the equals sign; it must end in SAN_OPTIONS, so that the same key in an
        // unrelated variable is left alone.
        const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
        const std::size_t key = entry.find(kKey);
        if (!name.ends_with("SAN_OPTIONS") || key == std::string::npos) {
            continue;
        }
        // For ASAN_OPTIONS=suppressions=/b/l.txt:x=1 the key is at 13, so the path runs from 26 up
        // to the colon at 34, and the options after it are kept.
        const std::size_t from = key + kKey.size();
        // Without a colon find gives npos, which min turns into the end of the entry.
        const std::size_t to = std::min(entry.find(':', from), entry.size());
        const std::string copy =
            CopyForAll(TheCopiesForAll(), entry.substr(from, to - from), kReadByAll);
        // After a failed copy the entry keeps its first path; the failure is already recorded.
        if (!copy.empty()) {
            entry.replace(from, to - from, copy);
        }
    }
    return environment;
}

// Only async-signal-safe calls: this runs between fork and exec.
[[noreturn]] void ExecProgram(const Launch& launch, ExecArrays& arrays, int outWrite,
                              int errWrite) {
    // A relative program path is resolved from this folder, as execve comes later. Status 126
    // stands for a failed setup step and 127 for a failed execve.
    if (!launch.workDir.empty() && chdir(launch.workDir.c_str()) != 0) {
        // _exit and not exit: exit would run the static destructors in this forked copy, removing
        // the folder of copies the parent still uses, and could write out buffered output a second
        // time.
        _exit(126);
    }
    // The descriptor dup2 makes does not carry close-on-exec, so the streams survive execve while
    // the pipe ends they came from are closed by it.
    dup2(outWrite, STDOUT_FILENO);
    dup2(errWrite, STDERR_FILENO);
    // With either flag set, StartInTerminal has already put the right descriptor on standard
    // input, and it must not be replaced here.
    if (!launch.stdinFromTerminal && !launch.stdinFromPipe) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
    }
    // The program starts with the three standard streams only, as from a shell.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // Comes after the open and dup2 calls above: open needs a free number below the limit, and
    // with a limit of 3 the numbers 0 to 2 would be taken. Soft and hard limit are equal, so an
    // unprivileged program cannot raise it again. Zero leaves the limit as inherited.
    if (launch.openFileLimit != 0) {
        const rlimit limit{static_cast<rlim_t>(launch.openFileLimit),
                           static_cast<rlim_t>(launch.openFileLimit)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            _exit(126);
        }
    }
    // A write past this size raises SIGXFSZ, or fails with EFBIG if that signal is ignored. Zero
    // leaves the limit as inherited.
    if (launch.fileSizeLimit != 0) {
        const rlimit limit{launch.fileSizeLimit, launch.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(126);
        }
    }
    if (launch.withoutCoreFile) {
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_CORE, &none) != 0) {
            _exit(126);
        }
    }
    if (!launch.blockedSignals.empty()) {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signalNumber : launch.blockedSignals) {
            sigaddset(&blocked, signalNumber);
        }
        // The signal mask is kept across execve, so the program starts with these signals already
        // blocked.
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
    }
    if (launch.unprivileged && geteuid() == 0) {
        // The order matters: setgroups and setgid need root, which setuid gives up for good. The
        // whole step follows the limits, since raising a hard limit needs root too.
        if (setgroups(0, nullptr) != 0 || setgid(kNobodyId) != 0 || setuid(kNobodyId) != 0) {
            _exit(126);
        }
    }
    // Returns only on failure. PATH is not searched, so argv[0] has to be a path.
    execve(arrays.argv[0], arrays.argv.data(), arrays.envp.data());
    const char message[] = "e2e harness: execve of the program failed\n";
    // Goes to the standard error pipe, so it shows up in the child's err text. The size less one
    // leaves out the closing null byte.
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(127);
}

// Stands in for a job-control shell: the program in a process group of its
// own, in the terminal's foreground. Its process id goes to jobWrite; its
// ending becomes this process's. Only async-signal-safe calls.
[[noreturn]] void RunAsShellJob(const Launch& launch, ExecArrays& arrays, int outWrite,
                                int errWrite, int terminal, int jobWrite) {
    const pid_t job = fork();
    if (job == 0) {
        // Done here and again by the parent after the fork, so that the group exists whichever of
        // the two runs first. A second call that fails changes nothing.
        setpgid(0, 0);
        // A background group may take the terminal only with SIGTTOU held.
        sigset_t ttou;
        sigset_t previous;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, &previous);
        tcsetpgrp(terminal, getpid());
        // Put back before execve, or the program would inherit a blocked SIGTTOU.
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        ExecProgram(launch, arrays, outWrite, errWrite);
    }
    if (job < 0) {
        _exit(126);
    }
    setpgid(job, job);
    // The harness waits in StartInTerminal for this id, as a grandchild's process id cannot be had
    // from its own fork.
    [[maybe_unused]] const ssize_t sent = write(jobWrite, &job, sizeof job);
    close(jobWrite);
    // This process does not exec, so close-on-exec will not close its write ends. Keeping them
    // would hold the output pipes open after the program has ended.
    close(outWrite);
    close(errWrite);
    int status = 0;
    // Tried again when a signal interrupts it. WUNTRACED is not given, so a program that is merely
    // stopped does not end this wait.
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    // Passes on a normal exit status as it is and turns a signal into 128 plus its number, so
    // SIGKILL gives 137. ReapIfEnded uses the same rule, and a test sees the same status with or
    // without this process in between.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

struct OutputPipes {
    // Index 0 is the read end, kept by the harness, and index 1 the write end, given to the
    // program.
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
};

bool OpenPipes(OutputPipes& pipes) {
    // Close-on-exec from the start, so that another program started later does not inherit an end
    // and keep the pipe open.
    return pipe2(pipes.out, O_CLOEXEC) == 0 && pipe2(pipes.err, O_CLOEXEC) == 0;
}

// The pipe that gives the launch's bytes on standard input; {-1, -1} when none.
struct InputPipe {
    int fds[2] = {-1, -1};
};

// Needs no writer process or thread, but that bounds the input: nothing reads the pipe yet, so a
// write beyond its capacity would wait forever. Without stdinFromPipe it succeeds and leaves both
// ends at -1.
bool OpenInputPipe(const Launch& launch, InputPipe& input) {
    if (!launch.stdinFromPipe) {
        return true;
    }
    if (launch.stdinBytes.size() > 65536 || pipe2(input.fds, O_CLOEXEC) != 0) {
        return false;
    }
    // Written whole before the start: the pipe holds 64 KiB.
    const bool written = write(input.fds[1], launch.stdinBytes.data(), launch.stdinBytes.size()) ==
                         static_cast<ssize_t>(launch.stdinBytes.size());
    // Closed before the fork, so no process holds a write end and the program meets the end of
    // input right after the last byte.
    close(input.fds[1]);
    input.fds[1] = -1;
    return written;
}

// Just the read end is left to close here, as OpenInputPipe has closed the other. Call it after
// the fork, once the child has its own copy.
void CloseInputPipe(InputPipe& input) {
    if (input.fds[0] >= 0) {
        close(input.fds[0]);
    }
}

// Must run after the fork, since the child needs the write ends. The parent has to close its own
// copies, or a read would not see the end when the program goes. The read ends now belong to the
// Child.
void AdoptPipes(Child& child, OutputPipes& pipes) {
    close(pipes.out[1]);
    close(pipes.err[1]);
    child.outFd = pipes.out[0];
    child.errFd = pipes.err[0];
    SetNonBlockingAndCloseOnExec(child.outFd);
    SetNonBlockingAndCloseOnExec(child.errFd);
}

// Reads what one descriptor has; closes it at its end (EIO is the end of a
// pseudo-terminal whose other side has gone).
void ReadInto(int& fd, std::string& into) {
    char buffer[4096];
    // Runs until the descriptor has nothing more for now (EAGAIN) or is finished. A read of 0 and
    // any error other than EINTR and EAGAIN both count as the end.
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR)) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return;
        }
        close(fd);
        // Setting the caller's own field to -1 makes Pump pass over it and AllOutputClosed count
        // it as done.
        fd = -1;
        return;
    }
}

// Waits up to timeoutMs for output on any open descriptor and reads it.
void Pump(Child& child, int timeoutMs) {
    pollfd fds[3];
    // Points at the Child's own fields, so that ReadInto can mark a descriptor closed there and
    // not in a copy.
    int* owners[3];
    std::string* targets[3];
    nfds_t count = 0;
    const auto add = [&](int& fd, std::string& target) {
        if (fd >= 0) {
            fds[count] = pollfd{fd, POLLIN, 0};
            owners[count] = &fd;
            targets[count] = &target;
            ++count;
        }
    };
    add(child.terminalFd, child.terminal);
    add(child.outFd, child.out);
    add(child.errFd, child.err);
    if (count == 0) {
        // With nothing to poll, a loop around this call would spin. The sleep is cut to 20 ms so
        // that the caller soon looks again at its deadline and at the child.
        if (timeoutMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 20)));
        }
        return;
    }
    // A timeout and an interrupted poll are treated alike: nothing is read, and the calling loop
    // decides whether to go on.
    if (poll(fds, count, timeoutMs) <= 0) {
        return;
    }
    for (nfds_t i = 0; i < count; ++i) {
        // Any event counts, not just POLLIN: a hang-up or error may come alone, and only the read
        // in ReadInto finds the end and closes the descriptor.
        if (fds[i].revents != 0) {
            ReadInto(*owners[i], *targets[i]);
        }
    }
}

void ReapIfEnded(Child& child) {
    // A process can be waited for once. After that its number may belong to another process, so
    // exited guards against a second wait.
    if (child.exited || child.pid <= 0) {
        return;
    }
    int status = 0;
    rusage usage{};
    if (wait4(child.pid, &status, WNOHANG, &usage) == child.pid) {
        // User and system time together: 1.25 s of user time and 0.5 s of system time give 1.75.
        child.cpuSeconds =
            static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        child.exited = true;
        // A program ended by SIGSEGV, signal 11, is recorded as 139, as a shell would report it.
        child.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status)
                                             : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
}

bool AllOutputClosed(const Child& child) {
    return child.terminalFd < 0 && child.outFd < 0 && child.errFd < 0;
}

// After the child has ended: whatever it wrote is in the pipes and the
// terminal already; the terminal's end never shows, since the slave is held here.
void DrainOutput(Child& child) {
    // Asked through the master side: the slave side hung up when the child,
    // its session's leader, ended. The modes stay as the child left them.
    termios modes{};
    if (child.terminalFd >= 0 && tcgetattr(child.terminalFd, &modes) == 0) {
        child.terminalModesKnown = true;
        child.terminalLocalModesAtEnd = modes.c_lflag;
    }
    // One ReadInto takes all that is waiting and stops at EAGAIN, because the held slave keeps the
    // end from showing. The master is then closed by hand, or AllOutputClosed would stay false.
    if (child.terminalFd >= 0) {
        ReadInto(child.terminalFd, child.terminal);
        if (child.terminalFd >= 0) {
            close(child.terminalFd);
            child.terminalFd = -1;
        }
    }
    if (child.terminalSlaveFd >= 0) {
        close(child.terminalSlaveFd);
        child.terminalSlaveFd = -1;
    }
    // A process started by the child may still hold a pipe's write end, so the wait for the end of
    // output is limited to one second.
    const auto deadline = Clock::now() + std::chrono::milliseconds(1000);
    while (!AllOutputClosed(child) && MillisecondsLeft(deadline) > 0) {
        Pump(child, std::min(50, MillisecondsLeft(deadline)));
    }
}

} // namespace

std::string ProgramPath() {
    return VT_CONV_PATH;
}

std::string BuilderPath() {
    return VT_BUILD_PATH;
}

std::vector<std::string> ProgramEnvironment(bool withDisplay) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        // Language settings are dropped in favour of LC_ALL=C, so messages do not depend on the
        // user's locale. The display variables go as well: DISPLAY comes back only on request, and
        // without the other two the program is not steered away from X, the one system xdotool can
        // reach.
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER" ||
            name == "LC_ALL" || name == "LANG" || name == "LANGUAGE") {
            continue;
        }
        environment.emplace_back(text);
    }
    environment.emplace_back("LC_ALL=C");
    // Null when DISPLAY is not set; the program then gets none, even if the caller asked for it.
    const char* display = std::getenv("DISPLAY");
    if (withDisplay && display != nullptr) {
        environment.push_back(std::string("DISPLAY=") + display);
    }
    return environment;
}

// Forks with pipes for output and a new pseudo-terminal as the controlling terminal. A failed step
// is recorded with ADD_FAILURE and gives back a Child whose pid was not set.
Child StartInTerminal(const Launch& launch) {
    Child child;
    OutputPipes pipes;
    if (!OpenPipes(pipes)) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return child;
    }
    InputPipe input;
    if (!OpenInputPipe(launch, input)) {
        ADD_FAILURE() << "cannot give the program its standard input through a pipe";
        return child;
    }
    int job[2] = {-1, -1};
    if (launch.asShellJob && pipe2(job, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return child;
    }
    // Built before the fork, because allocating memory and copying files are not async-signal-safe
    // in the child.
    ExecArrays arrays = MakeExecArrays(ProgramFor(launch), launch.args, EnvironmentFor(launch));
    winsize size{};
    // A fixed 24 by 80, so that output laid out to the terminal's width does not depend on where
    // the tests run.
    size.ws_row = 24;
    size.ws_col = 80;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return child;
    }
    // Affects the master alone. The slave is a separate open file and stays blocking, as a program
    // expects of its terminal.
    SetNonBlockingAndCloseOnExec(master);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return child;
    }
    if (pid == 0) {
        // The terminal becomes the child's controlling terminal, /dev/tty,
        // whatever its standard streams are.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        if (launch.stdinFromTerminal) {
            dup2(slave, STDIN_FILENO);
        }
        // Comes after the terminal's dup2, so the pipe wins if both flags are set.
        if (launch.stdinFromPipe) {
            dup2(input.fds[0], STDIN_FILENO);
        }
        if (launch.asShellJob) {
            close(master);
            RunAsShellJob(launch, arrays, pipes.out[1], pipes.err[1], slave, job[1]);
        }
        ExecProgram(launch, arrays, pipes.out[1], pipes.err[1]);
    }
    CloseInputPipe(input);
    child.pid = pid;
    child.programPid = pid;
    if (launch.asShellJob) {
        close(job[1]);
        pid_t programPid = -1;
        if (read(job[0], &programPid, sizeof programPid) != sizeof programPid) {
            ADD_FAILURE() << "the shell's stand-in did not start the program";
        }
        close(job[0]);
        child.programPid = programPid;
    }
    child.terminalFd = master;
    // Held open here so that the terminal does not hang up while the child
    // has no descriptor of it open, as between its exec and its open of /dev/tty.
    child.terminalSlaveFd = slave;
    AdoptPipes(child, pipes);
    return child;
}

Child StartWithoutTerminal(const Launch& launch) {
    Child child;
    OutputPipes pipes;
    if (!OpenPipes(pipes)) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return child;
    }
    ExecArrays arrays = MakeExecArrays(ProgramFor(launch), launch.args, EnvironmentFor(launch));
    // Works on a copy with both input flags cleared, so ExecProgram gives /dev/null as standard
    // input. asShellJob plays no part here.
    Launch noTerminal = launch;
    noTerminal.stdinFromTerminal = false;
    noTerminal.stdinFromPipe = false;
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return child;
    }
    if (pid == 0) {
        setsid(); // a new session has no controlling terminal
        ExecProgram(noTerminal, arrays, pipes.out[1], pipes.err[1]);
    }
    child.pid = pid;
    child.programPid = pid;
    AdoptPipes(child, pipes);
    return child;
}

// Searches from terminalSeen onwards, so successive calls match texts in the order they were
// written and do not find the same output twice.
testing::AssertionResult ExpectTerminal(Child& child, std::string_view text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t at = child.terminal.find(text, child.terminalSeen);
        if (at != std::string::npos) {
            // With "ab> cd> " on the terminal, a search for "> " matches at 2 and moves the mark
            // to 4, so the next one matches at 6.
            child.terminalSeen = at + text.size();
            return testing::AssertionSuccess();
        }
        ReapIfEnded(child);
        if (child.exited) {
            DrainOutput(child);
            if (child.terminal.find(text, child.terminalSeen) != std::string::npos) {
                // The last output held the text after all. The next round finds it at the top of
                // the loop and moves the mark there.
                continue;
            }
            return testing::AssertionFailure() << "the program ended before writing \""
                                               << Escaped(text) << "\" to the terminal\n"
                                               << DescribeChild(child);
        }
        // Checked after the search, so even a timeout of 0 succeeds when the text has already been
        // gathered.
        if (MillisecondsLeft(deadline) == 0) {
            return testing::AssertionFailure()
                   << "no \"" << Escaped(text) << "\" on the terminal within " << timeoutMs
                   << " ms\n"
                   << DescribeChild(child);
        }
        Pump(child, std::min(50, MillisecondsLeft(deadline)));
    }
}

// Takes the whole time given, even if the child ends sooner, and does not reap it.
void CollectOutput(Child& child, int forMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(forMs);
    while (MillisecondsLeft(deadline) > 0) {
        Pump(child, MillisecondsLeft(deadline));
    }
}

void TypeKeys(Child& child, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && child.terminalFd >= 0) {
        const ssize_t n = write(child.terminalFd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            ADD_FAILURE() << "typing into the terminal: " << std::strerror(errno);
            return;
        } else {
            // The terminal's input is full, or the write was interrupted. Reading output meanwhile
            // lets a program that is stuck writing to the terminal go on and take its input. If
            // this finds the terminal closed, the loop ends without a failure.
            Pump(child, 10);
        }
    }
}

// After the exit is recorded nothing is sent, as the process id may have been given to another
// process.
void SendSignal(Child& child, int signalNumber) {
    if (child.programPid > 0 && !child.exited) {
        kill(child.programPid, signalNumber);
    }
}

namespace {

// The state letter of /proc/PID/stat ('R', 'S', 'T', ...); 0 when unknown.
char ProcessState(pid_t pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (file == nullptr) {
        return 0;
    }
    // Zero-filled and read one byte short, so the text is terminated for strrchr.
    char text[1024] = {};
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    // The state follows the command name in parentheses, which may hold blanks.
    const char* afterName = std::strrchr(text, ')');
    // For "42 (a) b) T 1" the last closing parenthesis is followed by a blank and then T.
    // Searching from the end also copes with a name that holds a parenthesis.
    return length > 0 && afterName != nullptr && afterName[1] == ' ' ? afterName[2] : 0;
}

} // namespace

// Reads the state from /proc and not with waitpid, as the program of a shell job is not the
// harness's own child. It works both ways, for a stop and for going on again. An unknown state
// matches neither.
testing::AssertionResult WaitUntilStopped(const Child& child, bool stopped, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const char state = ProcessState(child.programPid);
        if (state != 0 && (state == 'T') == stopped) {
            return testing::AssertionSuccess();
        }
        if (MillisecondsLeft(deadline) == 0) {
            return testing::AssertionFailure()
                   << "the program is " << (stopped ? "not stopped" : "still stopped") << " after "
                   << timeoutMs << " ms (state '" << (state != 0 ? state : '?') << "')\n"
                   << DescribeChild(child);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Asked through the master, which gives the modes the program has set on its side. On failure
// localModes is left as it was.
testing::AssertionResult ReadTerminalModes(const Child& child, unsigned long& localModes) {
    termios modes{};
    if (child.terminalFd < 0 || tcgetattr(child.terminalFd, &modes) != 0) {
        return testing::AssertionFailure() << "the terminal's modes cannot be read";
    }
    localModes = modes.c_lflag;
    return testing::AssertionSuccess();
}

// Closing the master is what hangs up the terminal; the slave held in terminalSlaveFd does not
// prevent it. Output not read before this call is lost.
void HangUpTerminal(Child& child) {
    if (child.terminalFd >= 0) {
        close(child.terminalFd);
        child.terminalFd = -1;
    }
}

// Works on a running program, unlike cpuSeconds, which is filled in when the child is reaped.
// Gives -1 when the time cannot be read.
double CpuSecondsSoFar(const Child& child) {
    std::FILE* file =
        std::fopen(("/proc/" + std::to_string(child.programPid) + "/stat").c_str(), "r");
    if (file == nullptr) {
        return -1;
    }
    char text[1024] = {};
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    // Fields 14 and 15, user and system time in clock ticks, follow the
    // command name in parentheses, which may itself hold blanks.
    const char* afterName = std::strrchr(text, ')');
    if (length == 0 || afterName == nullptr) {
        return -1;
    }
    std::istringstream fields(afterName + 1);
    std::string skipped; // fields 3 to 13
    // The first word after the parenthesis is field 3, so eleven words are passed over to reach
    // field 14.
    for (int field = 3; field <= 13; ++field) {
        fields >> skipped;
    }
    unsigned long long userTicks = 0;
    unsigned long long systemTicks = 0;
    if (!(fields >> userTicks >> systemTicks)) {
        return -1;
    }
    // At 100 ticks a second, 150 user and 50 system ticks give 2.0.
    return static_cast<double>(userTicks + systemTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

testing::AssertionResult WaitForExit(Child& child, int timeoutMs) {
    if (child.pid <= 0) {
        return testing::AssertionFailure() << "the program was not started";
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ReapIfEnded(child);
        if (child.exited) {
            DrainOutput(child);
            return testing::AssertionSuccess();
        }
        if (MillisecondsLeft(deadline) == 0) {
            kill(child.pid, SIGKILL);
            int status = 0;
            waitpid(child.pid, &status, 0);
            // The waitpid above has already reaped the child, so ReapIfEnded can no longer fill
            // these in. cpuSeconds is not set on this path.
            child.exited = true;
            child.exitStatus = 128 + SIGKILL;
            DrainOutput(child);
            return testing::AssertionFailure()
                   << "the program did not end within " << timeoutMs << " ms and was killed\n"
                   << DescribeChild(child);
        }
        // Output has to be read while waiting: a program that writes more than a pipe holds would
        // block and never end. The 50 ms steps keep the check for its end going.
        Pump(child, std::min(50, MillisecondsLeft(deadline)));
    }
}

// May be called again or after WaitForExit, since a recorded exit and descriptors at -1 are passed
// over. The gathered text stays, which RunTool relies on.
void StopChild(Child& child) {
    if (child.pid > 0 && !child.exited) {
        kill(child.pid, SIGKILL);
        int status = 0;
        waitpid(child.pid, &status, 0);
        child.exited = true;
        child.exitStatus = 128 + SIGKILL;
    }
    for (int* fd : {&child.terminalFd, &child.terminalSlaveFd, &child.outFd, &child.errFd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

std::string Escaped(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes) {
        // char may be signed. Passed on directly, the byte 0xE9 could become a negative int and
        // print as eight hex digits.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\r':
            shown += "\\r";
            break;
        case '\n':
            shown += "\\n";
            break;
        case '\b':
            shown += "\\b";
            break;
        // Doubled, so that a backslash in the output cannot be mistaken for the start of an
        // escape.
        case '\\':
            shown += "\\\\";
            break;
        default:
            // Escape becomes \x1B, and a UTF-8 letter of two bytes is shown as two escapes.
            if (byte < 0x20 || byte >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                shown += hex;
            } else {
                shown += c;
            }
        }
    }
    return shown;
}

std::string DescribeChild(const Child& child) {
    std::ostringstream text;
    text << "  terminal: \"" << Escaped(child.terminal) << "\"\n"
         << "  stdout:   \"" << Escaped(child.out) << "\"\n"
         << "  stderr:   \"" << Escaped(child.err) << "\"\n"
         << "  status:   " << (child.exited ? std::to_string(child.exitStatus) : "running");
    return text.str();
}

// Success means that the tool ended in time, whatever its status; the caller checks exitStatus.
// argv must hold at least the tool's name. The tool's error text is shown only when it did not
// end.
testing::AssertionResult RunTool(const std::vector<std::string>& argv, std::string& output,
                                 int& exitStatus, int timeoutMs) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    ExecArrays arrays = MakeExecArrays(
        argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), environment);
    OutputPipes pipes;
    if (!OpenPipes(pipes)) {
        return testing::AssertionFailure() << "pipe2: " << std::strerror(errno);
    }
    const pid_t pid = fork();
    if (pid < 0) {
        return testing::AssertionFailure() << "fork: " << std::strerror(errno);
    }
    if (pid == 0) {
        dup2(pipes.out[1], STDOUT_FILENO);
        dup2(pipes.err[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        // Searches PATH, so a bare name such as xdotool will do. A tool that cannot be started
        // shows as exit status 127.
        execvp(arrays.argv[0], arrays.argv.data());
        _exit(127);
    }
    Child tool;
    tool.pid = pid;
    AdoptPipes(tool, pipes);
    const testing::AssertionResult ended = WaitForExit(tool, timeoutMs);
    StopChild(tool);
    output = tool.out;
    exitStatus = tool.exitStatus;
    if (!ended) {
        return testing::AssertionFailure() << argv[0] << " did not end: " << tool.err;
    }
    return testing::AssertionSuccess();
}

namespace {

// Limits one run of a tool. The waiting loops look at their own deadline between runs, so they may
// overrun it by about one run.
constexpr int kToolTimeoutMs = 5000;

testing::AssertionResult Xdotool(const std::vector<std::string>& args, std::string& output) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = 0;
    const testing::AssertionResult ran = RunTool(argv, output, status, kToolTimeoutMs);
    if (!ran) {
        return ran;
    }
    // RunTool counts any ending as success, so a non-zero status is made a failure here, with the
    // command in the message.
    if (status != 0) {
        std::string command;
        for (const std::string& word : argv) {
            command += word + " ";
        }
        return testing::AssertionFailure() << command << "ended with status " << status;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult Xdotool(const std::vector<std::string>& args) {
    std::string ignored;
    return Xdotool(args, ignored);
}

// For lines "WINDOW=7" and "WIDTH=640" the name WIDTH gives 640. A missing name gives -1 and a
// value that is no number gives 0; FindWindow refuses both as a size.
int ShellValue(const std::string& shell, const std::string& name) {
    std::istringstream lines(shell);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + "=", 0) == 0) {
            return std::atoi(line.c_str() + name.size() + 1);
        }
    }
    return -1;
}

} // namespace

testing::AssertionResult FindWindow(Child& child, int pictureWidth, int pictureHeight,
                                    ProgramWindow& window, int timeoutMs) {
    // Polls rather than using xdotool's --sync, so that a program that ends
    // instead of showing its window fails the test at once, with its output.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string found;
    for (;;) {
        ReapIfEnded(child);
        if (child.exited) {
            DrainOutput(child);
            return testing::AssertionFailure() << "the program ended without showing a window\n"
                                               << DescribeChild(child);
        }
        std::string output;
        int status = 0;
        if (RunTool(
                {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(child.programPid)},
                output, status, kToolTimeoutMs) &&
            status == 0 && !output.empty()) {
            // One id is printed per line; if there are several windows, the first is taken.
            found = output.substr(0, output.find('\n'));
            break;
        }
        if (MillisecondsLeft(deadline) == 0) {
            return testing::AssertionFailure()
                   << "no visible window of process " << child.programPid << " within " << timeoutMs
                   << " ms (DISPLAY=" << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")
                   << ")\n"
                   << DescribeChild(child);
        }
        // Waits by reading, so that the program is not held up by a full pipe before it shows its
        // window.
        Pump(child, 50);
    }
    std::string geometry;
    const testing::AssertionResult read =
        Xdotool({"getwindowgeometry", "--shell", found}, geometry);
    if (!read) {
        return read;
    }
    window.id = found;
    window.width = ShellValue(geometry, "WIDTH");
    window.height = ShellValue(geometry, "HEIGHT");
    // The picture's size is the caller's word and is not measured. ShownPictureOf and
    // ClientPointOf divide by it, so neither side may be 0.
    window.pictureWidth = pictureWidth;
    window.pictureHeight = pictureHeight;
    if (window.width <= 0 || window.height <= 0) {
        return testing::AssertionFailure() << "no window size in: " << geometry;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult ReadWindowTitle(const ProgramWindow& window, std::string& title) {
    const testing::AssertionResult read = Xdotool({"getwindowname", window.id}, title);
    // The tool ends its output with a line break, which is not part of the title.
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) {
        title.pop_back();
    }
    return read;
}

testing::AssertionResult WaitForTitle(const ProgramWindow& window, std::string_view part,
                                      int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string title;
    for (;;) {
        // A failed read is treated like a title that does not match yet, so the wait goes on until
        // the deadline.
        if (ReadWindowTitle(window, title) && title.find(part) != std::string::npos) {
            return testing::AssertionSuccess();
        }
        if (MillisecondsLeft(deadline) == 0) {
            return testing::AssertionFailure()
                   << "the window title \"" << title << "\" did not come to hold \"" << part
                   << "\" within " << timeoutMs << " ms";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

testing::AssertionResult ReadScreenSize(int& width, int& height) {
    std::string output;
    const testing::AssertionResult read = Xdotool({"getdisplaygeometry"}, output);
    if (!read) {
        return read;
    }
    std::istringstream words(output);
    if (!(words >> width >> height)) {
        return testing::AssertionFailure() << "no screen size in: " << output;
    }
    return testing::AssertionSuccess();
}

ShownPicture ShownPictureOf(const ProgramWindow& window) {
    ShownPicture shown;
    // The strip's height comes off the window's. At least 1 is kept, so that a very low window
    // does not give a zero or negative height.
    shown.height = std::max(window.height - kWindowStripHeight, 1);
    // Above the strip's minimum width the picture fills the window. At or below it the window may
    // be wider than the picture, so the width is worked out from the height.
    if (window.width > kWindowStripMinWidth) {
        shown.width = window.width;
    } else if (shown.height % window.pictureHeight == 0) {
        // A 50 by 40 picture shown 80 high is enlarged twice and so 100 wide.
        shown.width = window.pictureWidth * (shown.height / window.pictureHeight);
    } else {
        // Shown 70 high, the same picture is 50 * 70 / 40 = 87 wide, rounded down. The product is
        // taken in 64 bits so that it cannot overflow an int.
        shown.width = static_cast<int>(std::int64_t{window.pictureWidth} * shown.height /
                                       window.pictureHeight);
    }
    return shown;
}

ClientPoint ClientPointOf(const ProgramWindow& window, int px, int py) {
    const ShownPicture shown = ShownPictureOf(window);
    // The middle of the window pixels that show picture pixel (px, py).
    const auto middle = [](int p, int pictureSide, int shownSide) {
        const std::int64_t from = std::int64_t{p} * shownSide / pictureSide;
        const std::int64_t to = (std::int64_t{p} + 1) * shownSide / pictureSide;
        return static_cast<int>((from + to) / 2);
    };
    ClientPoint point;
    // Clamped to the window and not to the picture, so a point outside the picture still lands in
    // the window, and below it possibly on the strip.
    point.x = std::clamp(middle(px, window.pictureWidth, shown.width), 0, window.width - 1);
    point.y = std::clamp(middle(py, window.pictureHeight, shown.height), 0, window.height - 1);
    return point;
}

testing::AssertionResult MovePointer(const ProgramWindow& window, int px, int py) {
    const ClientPoint point = ClientPointOf(window, px, py);
    // A neighbouring point first: a move onto where the pointer already is
    // makes no motion event, and a click takes the last motion's position.
    const int besideX = point.x + 1 < window.width ? point.x + 1 : point.x - 1;
    return Xdotool({"mousemove", "--window", window.id, std::to_string(besideX),
                    std::to_string(point.y), "mousemove", "--window", window.id,
                    std::to_string(point.x), std::to_string(point.y)});
}

// Acts where the pointer is, so MovePointer comes first. The button stays down until
// ReleaseButton, which lets a test drag in between.
testing::AssertionResult PressButton(int button) {
    return Xdotool({"mousedown", std::to_string(button)});
}

testing::AssertionResult ReleaseButton(int button) {
    return Xdotool({"mouseup", std::to_string(button)});
}

testing::AssertionResult ClickAt(const ProgramWindow& window, int px, int py) {
    const testing::AssertionResult moved = MovePointer(window, px, py);
    if (!moved) {
        return moved;
    }
    return Xdotool({"mousedown", "1", "mouseup", "1"});
}

// The X server keeps a button down after the tool that pressed it has ended, which would disturb
// later tests. The result is ignored, so it can serve as cleanup even without a working display.
void ReleaseAllButtons() {
    std::string output;
    int status = 0;
    RunTool({"xdotool", "mouseup", "1", "mouseup", "2", "mouseup", "3"}, output, status,
            kToolTimeoutMs);
}

// Sends a request that the program may answer in its own way; success means it was sent, not that
// the window closed. The id is the decimal text that xdotool printed.
testing::AssertionResult AskWindowToClose(const ProgramWindow& window) {
    std::string problem;
    if (!SendDeleteWindow(std::strtoul(window.id.c_str(), nullptr, 10), problem)) {
        return testing::AssertionFailure() << "cannot send WM_DELETE_WINDOW: " << problem;
    }
    return testing::AssertionSuccess();
}

// Cuts the program's connection to the X server, unlike DestroyProgramWindow, which takes away the
// window and leaves the connection open.
testing::AssertionResult DisconnectWindowClient(const ProgramWindow& window) {
    return Xdotool({"windowkill", window.id});
}

testing::AssertionResult DestroyProgramWindow(const ProgramWindow& window) {
    return Xdotool({"windowclose", window.id});
}

testing::AssertionResult TakeScreenshot(const std::string& pngPath) {
    std::string output;
    int status = 0;
    // The path is passed as $0 and not put into the script, so blanks or quotes in it need no
    // escaping. The status is that of convert, the last command in the pipe.
    const testing::AssertionResult ran =
        RunTool({"/bin/sh", "-c", "xwd -root -silent | convert xwd:- \"$0\"", pngPath}, output,
                status, 20000);
    if (!ran) {
        return ran;
    }
    if (status != 0) {
        return testing::AssertionFailure() << "xwd | convert ended with status " << status;
    }
    return testing::AssertionSuccess();
}
