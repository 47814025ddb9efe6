// SPDX-License-Identifier: GPL-2.0-or-later
// The run's exit path under signals: a file that exists is always one the
// exit path knows of, even when a signal comes the moment it is created.

#include "base/run_exit.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A signal that arrives between a file's creation and its remembering waits
// until the file is remembered, then ends the run by itself and the file goes.
TEST(RunExit, ASignalWhileAFileIsCreatedWaitsUntilItIsRemembered) {
    char folder[] = "/tmp/vt_run_exit.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/.oval.89s.abcdef";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallExitSignalHandlers(InterruptSignal::EndsRun);
        HoldEndingSignals();
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        raise(SIGTERM); // as if sent at this very moment
        RememberTemporaryFile(path.c_str());
        ReleaseEndingSignals();
        _exit(fd >= 0 ? 0 : 1); // not reached: the signal ends the run first
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << "status " << std::hex << status;
    EXPECT_NE(access(path.c_str(), F_OK), 0) << path << " was left behind";
    std::remove(path.c_str());
    rmdir(folder);
}

} // namespace
