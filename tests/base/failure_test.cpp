// SPDX-License-Identifier: GPL-2.0-or-later
// The failure rule's message, status and clean-up.

#include "base/failure.hpp"
#include "base/run_exit.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks how a run ends by letting it end for real in a forked child and looking at what is left:
// the exit status, the two output streams and the files on disk. A test hands RunInChild a body
// that calls one of the ending functions. The child runs it through RunProgram with its streams
// sent into pipes, and the parent drains both pipes before it collects the status. Calls that
// change what the exit path remembers belong inside the body, so that they act on the child and
// not on the test process.
struct ChildResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until read gives 0 or an error; the 0 comes only once no process holds the pipe's write
// end open.
std::string Drain(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

// Runs what ends the run in a child process, as a program's entry point runs
// it, and collects what it wrote; a body that returns ends the child with 222.
ChildResult RunInChild(const std::function<void()>& body) {
    int out[2];
    int err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // RunProgram's status alone would not show whether the body came back or ended the run, so
        // the flag records it.
        bool returned = false;
        const int status = RunProgram([&] {
            body();
            returned = true;
        });
        // _exit skips the exit handlers and the stdio flush inherited from the test process, whose
        // buffered output could otherwise appear twice.
        _exit(returned ? 222 : status);
    }
    // The parent's own copies of the write ends must go first, or Drain would wait for an end that
    // never comes. Standard error is read second, so what a body writes there has to fit in the
    // pipe's buffer.
    close(out[1]);
    close(err[1]);
    ChildResult result;
    result.out = Drain(out[0]);
    result.err = Drain(err[0]);
    int status = 0;
    // Waiting before draining could hang: a child blocked on a full pipe does not exit.
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and gives -1, which matches no expected status.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(out[0]);
    close(err[0]);
    return result;
}

TEST(Failure, StopWithErrorWritesTheFixedMessageAndExitsWithTheCode) {
    const struct {
        int code;
        Location where;
        const char* message;
    } cases[] = {
        {3, At(0x5300, 0x12), "Runtime error 003 at 5300:0012.\r\n"},
        {106, At(0x5200, 0xAB), "Runtime error 106 at 5200:00AB.\r\n"},
        {101, At(0x5100, 0xFFFF), "Runtime error 101 at 5100:FFFF.\r\n"},
    };
    for (const auto& c : cases) {
        const ChildResult result = RunInChild([&] {
            Outcome failed;
            failed.code = c.code;
            failed.action = "create";
            failed.subject = "tracks/oval.89s";
            failed.sysError = ENOENT;
            StopWithError(failed, c.where);
        });
        EXPECT_EQ(result.status, c.code);
        EXPECT_EQ(result.out, c.message);
        EXPECT_EQ(result.err,
                  "vt_conv: cannot create \"tracks/oval.89s\": No such file or directory\n");
    }
}

// The line in words after the reason's other sources: the detail when no
// system error is behind it, and what did happen after all (the new track put
// in place before a failed sync of its folder), which follows the reason in
// the same line.
TEST(Failure, TheLineInWordsGivesTheDetailOrTheSystemsTextAndThenTheNote) {
    const struct {
        const char* name;
        Outcome failed;
        Location where;
        int status;
        const char* err;
    } cases[] = {
        {"the detail, with no system error",
         {.code = 106,
          .action = "take as a number the answer",
          .subject = "abc",
          .detail = "write a whole number"},
         At(0x5200, 1),
         106,
         "vt_conv: cannot take as a number the answer \"abc\": write a whole number\n"},
        {"a note behind the system's text",
         {.code = 162,
          .sysError = EIO,
          .action = "write",
          .subject = "oval.89s",
          .note = "the new track is in place, but may not have reached the disk"},
         At(0x5300, 34),
         162,
         "vt_conv: cannot write \"oval.89s\": Input/output error; the new track is in place, "
         "but may not have reached the disk\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult result = RunInChild([&] { StopWithError(c.failed, c.where); });
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(Failure, CheckOperationPassesSuccessThroughWithoutAWord) {
    // The child ends with 222 only when the body returns.
    const ChildResult result = RunInChild([] { CheckOperation(Outcome{}, At(0x1100, 1)); });
    EXPECT_EQ(result.status, 222);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

TEST(Failure, EveryWayOutRemovesTheUnfinishedFile) {
    char pattern[] = "/tmp/vt_failure_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/.oval.89s.part";
    for (int status : {0, 3, 65, 255}) {
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the fork. Each turn creates it anew, because the run before removed it.
        std::ofstream(path) << "partial";
        const ChildResult result = RunInChild([&] {
            RememberTemporaryFile(path.c_str());
            EndRun(status);
        });
        EXPECT_EQ(result.status, status);
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "left behind after status " << status;
    }
    // A file that was put in place is forgotten and stays.
    std::ofstream(path) << "finished";
    const ChildResult kept = RunInChild([&] {
        RememberTemporaryFile(path.c_str());
        ForgetTemporaryFile();
        EndRun(0);
    });
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
}

TEST(Failure, RefuseInputSaysWhyAndExitsWith65) {
    const ChildResult result = RunInChild([] { RefuseInput("\"x.bmp\" is not a BMP picture"); });
    EXPECT_EQ(result.status, 65);
    EXPECT_EQ(result.err, "vt_conv: \"x.bmp\" is not a BMP picture\n");
}

} // namespace
