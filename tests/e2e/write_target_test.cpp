// SPDX-License-Identifier: GPL-2.0-or-later
// Where the programs write: never through a link another user planted in a
// shared folder, never over the track vt_inspect reads, and a picture that
// cannot be written says why in the system's words, in one line.

#include "tests/e2e/expected_track.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/picture_fixture.hpp"
#include "tests/e2e/runs.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::uint8_t> SmallTrack() {
    return ExpectedTrackFile(SmallPicture(),
                             PlainLayout(SmallPicture().width, SmallPicture().height), Answers{});
}

Child StartTool(const RunState& run, const std::string& program, std::vector<std::string> args) {
    Launch launch = LaunchWith(run, std::move(args), false);
    launch.program = program;
    return StartWithoutTerminal(launch);
}

// ---- Links in shared folders ----

struct PlantedCase {
    const char* what;
    const char* program; // VT_BUILD_PATH or VT_INSPECT_PATH
    std::vector<std::string> args;
    int status;
    std::string err; // all of standard error
};

// Links in a folder writable by all with the sticky bit, as /tmp: "planted/"
// holds links of nobody's to the secret (root's, mode 600) and to a name
// that does not exist; the test runs as root, so that the link's owner is
// neither the user nor the folder's owner.
TEST_F(Run, ALinkAnotherUserPlantedInASharedFolderIsNotWrittenThrough) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give the links to nobody";
    }
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    WritePicture(run, "pic.bmp", SmallPicture());
    ASSERT_TRUE(WriteBytes(PathOf(run, "t.89s"), SmallTrack()));
    const std::vector<std::uint8_t> secret = {'s', 'e', 'c', 'r', 'e', 't'};
    ASSERT_TRUE(WriteBytes(PathOf(run, "secret"), secret));
    ASSERT_EQ(chmod(PathOf(run, "secret").c_str(), 0600), 0);
    const std::string planted = PathOf(run, "planted");
    ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
    ASSERT_EQ(chmod(planted.c_str(), 01777), 0);
    for (const char* name : {"e.89s", "e.png", "e.bmp"}) {
        for (const auto& [prefix, target] :
             {std::pair{"", "../secret"}, std::pair{"dangling-", "../gone"}}) {
            const std::string link = planted + "/" + prefix + name;
            ASSERT_EQ(symlink(target, link.c_str()), 0);
            ASSERT_EQ(lchown(link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    }
    const std::string kRefused =
        "it is a link that another user made in a shared folder, and it may lead anywhere: "
        "give a name of your own\n";
    const PlantedCase cases[] = {
        {"vt_build onto a link to a file",
         VT_BUILD_PATH,
         {"pic.bmp", "--like", "t.89s", "-o", "planted/e.89s"},
         kStatusAccessDenied,
         "vt_build: cannot create \"planted/e.89s\": " + kRefused},
        {"vt_build onto a dangling link",
         VT_BUILD_PATH,
         {"pic.bmp", "--like", "t.89s", "-o", "planted/dangling-e.89s"},
         kStatusAccessDenied,
         "vt_build: cannot create \"planted/dangling-e.89s\": " + kRefused},
        {"vt_inspect's PNG onto a link to a file",
         VT_INSPECT_PATH,
         {"--png", "planted/e.png", "t.89s"},
         1,
         "vt_inspect: no PNG written: cannot write \"planted/e.png\": " + kRefused},
        {"vt_inspect's BMP onto a dangling link",
         VT_INSPECT_PATH,
         {"--bmp", "planted/dangling-e.bmp", "t.89s"},
         1,
         "vt_inspect: no BMP written: cannot write \"planted/dangling-e.bmp\": " + kRefused},
    };
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(c.what);
        run.child = StartTool(run, c.program, c.args);
        ASSERT_TRUE(WaitForExit(run.child));
        EXPECT_EQ(run.child.exitStatus, c.status) << DescribeChild(run.child);
        EXPECT_EQ(Escaped(run.child.err), Escaped(c.err));
        std::vector<std::uint8_t> now;
        ASSERT_TRUE(ReadBytes(PathOf(run, "secret"), now));
        EXPECT_EQ(now, secret);
        EXPECT_FALSE(std::filesystem::exists(PathOf(run, "gone")));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(planted),
                                std::filesystem::directory_iterator{}),
                  6)
            << "the links alone, nothing temporary";
    }

    // A link of one's own in the same folder is written through, as everywhere.
    const std::string own = planted + "/own.89s";
    ASSERT_EQ(symlink("../mine.89s", own.c_str()), 0);
    run.child = StartTool(run, VT_BUILD_PATH,
                          {"pic.bmp", "--like", "t.89s", "-o", "planted/own.89s", "--quiet"});
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, 0) << DescribeChild(run.child);
    std::vector<std::uint8_t> mine;
    ASSERT_TRUE(ReadBytes(PathOf(run, "mine.89s"), mine));
    EXPECT_EQ(mine, SmallTrack());
    EXPECT_TRUE(std::filesystem::is_symlink(own));
}

// ---- vt_inspect and the track it reads ----

TEST_F(Run, VtInspectNeverWritesAPictureOverTheTrackItReads) {
    ASSERT_TRUE(WriteBytes(PathOf(run, "t.89s"), SmallTrack()));
    ASSERT_EQ(symlink("t.89s", PathOf(run, "link.89s").c_str()), 0);
    ASSERT_EQ(link(PathOf(run, "t.89s").c_str(), PathOf(run, "other.89s").c_str()), 0);
    struct SameTrackCase {
        const char* what;
        std::vector<std::string> args;
        std::string err; // the last line of standard error
    };
    const std::string kTold = "\": it is the track being read: give the picture another name\n";
    const SameTrackCase cases[] = {
        {"the PNG under the track's name",
         {"--png", "t.89s", "t.89s"},
         "vt_inspect: no PNG written: cannot write \"t.89s" + kTold},
        {"the BMP under the track's name",
         {"--bmp", "t.89s", "t.89s"},
         "vt_inspect: no BMP written: cannot write \"t.89s" + kTold},
        {"the PNG onto a link to the track",
         {"--png", "link.89s", "t.89s"},
         "vt_inspect: no PNG written: cannot write \"link.89s" + kTold},
        {"the BMP onto another name of the track",
         {"--bmp", "other.89s", "t.89s"},
         "vt_inspect: no BMP written: cannot write \"other.89s" + kTold},
    };
    for (const SameTrackCase& c : cases) {
        SCOPED_TRACE(c.what);
        run.child = StartTool(run, VT_INSPECT_PATH, c.args);
        ASSERT_TRUE(WaitForExit(run.child));
        EXPECT_EQ(run.child.exitStatus, 1) << DescribeChild(run.child);
        EXPECT_EQ(Escaped(run.child.err), Escaped(c.err));
        std::vector<std::uint8_t> now;
        ASSERT_TRUE(ReadBytes(PathOf(run, "t.89s"), now));
        EXPECT_EQ(now, SmallTrack());
        EXPECT_TRUE(std::filesystem::is_symlink(PathOf(run, "link.89s")));
        EXPECT_EQ(std::filesystem::hard_link_count(PathOf(run, "t.89s")), 2u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.dir),
                                std::filesystem::directory_iterator{}),
                  3)
            << "nothing temporary left";
    }
}

// ---- A picture that cannot be written ----

// The picture's write fails: standard output on a full disk (/dev/full), or
// a file past the file-size limit. The line gives the system's words, and
// nothing of libpng's own.
TEST_F(Run, APictureThatCannotBeWrittenSaysWhyInTheSystemsWords) {
    ASSERT_TRUE(WriteBytes(PathOf(run, "t.89s"), SmallTrack()));
    struct WriteCase {
        const char* what;
        std::vector<std::string> args;
        bool toFullDisk;
        std::uint64_t fileSizeLimit;
        std::string lastLine;
    };
    const WriteCase cases[] = {
        {"a PNG onto a full disk",
         {"--png", "-", "t.89s"},
         true,
         0,
         "vt_inspect: no PNG written: cannot write standard output: No space left on device\n"},
        {"a BMP onto a full disk",
         {"--bmp", "-", "t.89s"},
         true,
         0,
         "vt_inspect: no BMP written: cannot write standard output: No space left on device\n"},
        {"a PNG past the file-size limit",
         {"--png", "t.png", "--scale", "8", "t.89s"},
         false,
         100,
         "vt_inspect: no PNG written: cannot write \"t.png\": File too large\n"},
        {"a BMP past the file-size limit",
         {"--bmp", "t.bmp", "t.89s"},
         false,
         100,
         "vt_inspect: no BMP written: cannot write \"t.bmp\": File too large\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        Launch launch = LaunchWith(run, c.args, false);
        launch.program = VT_INSPECT_PATH;
        if (c.toFullDisk) {
            launch.args = {"-c", "exec \"$0\" \"$@\" > /dev/full", VT_INSPECT_PATH};
            launch.args.insert(launch.args.end(), c.args.begin(), c.args.end());
            launch.program = "/bin/sh";
        }
        launch.fileSizeLimit = c.fileSizeLimit;
        run.child = StartWithoutTerminal(launch);
        ASSERT_TRUE(WaitForExit(run.child));
        EXPECT_EQ(run.child.exitStatus, 1) << DescribeChild(run.child);
        const std::string& err = run.child.err;
        ASSERT_GE(err.size(), c.lastLine.size()) << Escaped(err);
        EXPECT_EQ(Escaped(err.substr(err.size() - c.lastLine.size())), Escaped(c.lastLine));
        EXPECT_EQ(err.find("libpng"), std::string::npos) << Escaped(err);
        EXPECT_FALSE(std::filesystem::exists(PathOf(run, "t.png")));
        EXPECT_FALSE(std::filesystem::exists(PathOf(run, "t.bmp")));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.dir),
                                std::filesystem::directory_iterator{}),
                  1)
            << "nothing temporary left";
    }
}

// A PNG onto a file system that is full: a tmpfs of its own, filled up.
TEST_F(Run, APngOntoAFullFileSystemSaysSo) {
    const std::string disk = PathOf(run, "disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "needs root and tmpfs, to mount a small file system";
    }
    ASSERT_TRUE(WriteBytes(PathOf(run, "t.89s"), SmallTrack()));
    // Filled to the last block: a file as large as it can be made.
    const std::string filler = disk + "/filler";
    {
        FILE* file = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::vector<char> block(512, 'f');
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size() &&
               std::fflush(file) == 0) {
        }
        std::fclose(file);
    }
    run.child = StartTool(run, VT_INSPECT_PATH, {"--png", "disk/t.png", "--scale", "8", "t.89s"});
    ASSERT_TRUE(WaitForExit(run.child));
    EXPECT_EQ(run.child.exitStatus, 1) << DescribeChild(run.child);
    const std::string line =
        "vt_inspect: no PNG written: cannot write \"disk/t.png\": No space left on device\n";
    const std::string& err = run.child.err;
    EXPECT_TRUE(err.size() >= line.size() && err.substr(err.size() - line.size()) == line)
        << Escaped(err);
    EXPECT_EQ(err.find("libpng"), std::string::npos) << Escaped(err);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk),
                            std::filesystem::directory_iterator{}),
              1)
        << "the filler alone";
    umount2(disk.c_str(), MNT_DETACH);
}

// An unfinished file that the folder will not let go is named, so that the
// user can remove it: a folder that takes new files but lets none be removed
// (append-only), and a write that fails there, of a picture or of a track.
TEST_F(Run, AnUnfinishedFileThatCannotBeRemovedIsNamed) {
    const std::string kept = PathOf(run, "kept");
    ASSERT_EQ(mkdir(kept.c_str(), 0755), 0);
    int status = -1;
    std::string output;
    if (geteuid() != 0 || !RunTool({"chattr", "+a", kept}, output, status, 10000) || status != 0) {
        GTEST_SKIP() << "needs root and a file system with append-only folders: " << output;
    }
    WritePicture(run, "pic.bmp", SmallPicture());
    ASSERT_TRUE(WriteBytes(PathOf(run, "t.89s"), SmallTrack()));
    struct KeptCase {
        const char* what;
        const char* program;
        std::vector<std::string> args;
        int status;
        std::string failure; // the line before the name, or the start of the one line
        std::string removal; // what follows the name
    };
    const KeptCase cases[] = {
        {"vt_inspect's BMP",
         VT_INSPECT_PATH,
         {"--bmp", "kept/t.bmp", "t.89s"},
         1,
         "vt_inspect: no BMP written: cannot write \"kept/t.bmp\": File too large; the "
         "unfinished file \"kept/",
         "\" could not be removed: Operation not permitted\n"},
        {"vt_build's track",
         VT_BUILD_PATH,
         {"pic.bmp", "--like", "t.89s", "-o", "kept/t.89s"},
         kStatusDiskFull,
         "vt_build: cannot write \"kept/t.89s\": File too large\nvt_build: the unfinished file "
         "\"kept/",
         "\" could not be removed: Operation not permitted: remove it by hand\n"},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.what);
        Launch launch = LaunchWith(run, c.args, false);
        launch.program = c.program;
        launch.fileSizeLimit = 100;
        run.child = StartWithoutTerminal(launch);
        ASSERT_TRUE(WaitForExit(run.child));
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(kept)) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(run.child.exitStatus, c.status) << DescribeChild(run.child);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(Escaped(run.child.err), Escaped(c.failure + left.front() + c.removal));
        RunTool({"chattr", "-a", kept}, output, status, 10000);
        std::filesystem::remove(kept + "/" + left.front());
        RunTool({"chattr", "+a", kept}, output, status, 10000);
    }
    RunTool({"chattr", "-a", kept}, output, status, 10000);
}

} // namespace
