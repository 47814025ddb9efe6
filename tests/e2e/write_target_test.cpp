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
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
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

// ---- What stands where a program writes ----

// Every program's output goes through the one replace: vt_build's track and
// vt_inspect's PNG and BMP alike.
enum class Writer { Builder, Png, Bmp };

struct WriterCase {
    const char* name;
    Writer writer;
    const char* extension;
};

const WriterCase kWriters[] = {
    {"vt_build", Writer::Builder, ".89s"},
    {"vt_inspect_png", Writer::Png, ".png"},
    {"vt_inspect_bmp", Writer::Bmp, ".bmp"},
};

// The program and its arguments that write to out, from pic.bmp or t.89s.
Child RunWriter(const RunState& run, const WriterCase& writer, const std::string& out) {
    switch (writer.writer) {
    case Writer::Builder:
        return StartTool(run, VT_BUILD_PATH, {"pic.bmp", "--like", "t.89s", "-o", out, "--quiet"});
    case Writer::Png:
        return StartTool(run, VT_INSPECT_PATH, {"--png", out, "t.89s"});
    case Writer::Bmp:
        break;
    }
    return StartTool(run, VT_INSPECT_PATH, {"--bmp", out, "t.89s"});
}

// The target before the run; only a file is replaced, through any links.
enum class Target {
    NamedPipe,    // out is a named pipe
    LinkToDevice, // out is a link to /dev/null
    LinkLoop,     // out -> out
    ReadOnly,     // an old file, mode 0444 (the run as root all the same)
    Directory,    // out is a directory
    LinkChain,    // out -> sub/mid -> real (relative to sub), an old file
    DanglingLink, // out -> made, which does not exist
    PrivateFile,  // an old file, mode 0600
    FileOfOthers, // an old file, mode 0640, of nobody and group 4242 (run as root)
    HardLinked,   // an old file, also named other
};

// A row's names and lines hold {e} for the writer's extension.
struct TargetRow {
    const char* description;
    Target target;
    int status;              // vt_build's; vt_inspect ends a refusal with 1
    const char* builderLine; // vt_build's line in words, behind "vt_build: "
    const char* pictureLine; // vt_inspect's, behind "vt_inspect: no PNG written: "
    const char* writtenFile; // where the new file lands, for a run that succeeds
};

void PrintTo(const TargetRow& row, std::ostream* out) {
    *out << row.description;
}

void PrintTo(const WriterCase& writer, std::ostream* out) {
    *out << writer.name;
}

constexpr const char* kGiveAFile = ": give the name of a file, or - for standard output";

const TargetRow kTargetRows[] = {
    {"ANamedPipeIsRefused", Target::NamedPipe, kStatusAccessDenied,
     "cannot create \"out{e}\": it is a named pipe, not a file",
     "cannot write \"out{e}\": it is a named pipe, not a file{g}", ""},
    {"ADeviceBehindALinkIsRefused", Target::LinkToDevice, kStatusAccessDenied,
     "cannot create \"/dev/null\": it is a character device, not a file",
     "cannot write \"out{e}\": it is a character device, not a file{g}", ""},
    {"ALoopOfLinksIsRefused", Target::LinkLoop, kStatusPathNotFound,
     "cannot create \"out{e}\": Too many levels of symbolic links",
     "cannot create \"out{e}\": Too many levels of symbolic links", ""},
    {"AReadOnlyFileIsRefusedInTheSameWords", Target::ReadOnly, kStatusAccessDenied,
     "cannot create \"out{e}\": Permission denied", "cannot create \"out{e}\": Permission denied",
     ""},
    {"ADirectoryIsRefused", Target::Directory, kStatusAccessDenied,
     "cannot create \"out{e}\": Is a directory",
     "cannot write \"out{e}\": it is a directory, not a file{g}", ""},
    {"AChainOfLinksLeadsToTheFile", Target::LinkChain, kStatusDone, "", "", "sub/real{e}"},
    {"ALinkToNothingMakesItsFile", Target::DanglingLink, kStatusDone, "", "", "made{e}"},
    {"AReplacedFileKeepsItsMode", Target::PrivateFile, kStatusDone, "", "", "out{e}"},
    {"AReplacedFileKeepsModeOwnerAndGroup", Target::FileOfOthers, kStatusDone, "", "", "out{e}"},
    {"AHardLinkKeepsTheOldFile", Target::HardLinked, kStatusDone, "", "", "out{e}"},
};

constexpr uid_t kNobody = 65534;
constexpr gid_t kOtherGroup = 4242;

// The text with {e} as the extension and {g} as the advice to give a file.
std::string Filled(std::string text, const char* extension) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{e}", extension}, {"{g}", kGiveAFile}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

struct OutputTargetTable : Run, testing::WithParamInterface<std::tuple<TargetRow, WriterCase>> {};

TEST_P(OutputTargetTable, ReplacesOnlyAFileThroughItsLinks) {
    const auto& [row, writer] = GetParam();
    if (row.target == Target::FileOfOthers && geteuid() != 0) {
        GTEST_SKIP() << "giving the old file to another owner needs root";
    }
    const char* e = writer.extension;
    ASSERT_NO_FATAL_FAILURE(WritePicture(run, "pic.bmp", SmallPicture()));
    ASSERT_TRUE(WriteBytes(PathOf(run, "t.89s"), SmallTrack()));
    // What the program writes where nothing stands in its way.
    const std::string fresh = std::string("fresh") + e;
    run.child = RunWriter(run, writer, fresh);
    ASSERT_TRUE(WaitForExit(run.child));
    ASSERT_EQ(run.child.exitStatus, 0) << DescribeChild(run.child);
    std::vector<std::uint8_t> made;
    ASSERT_TRUE(ReadBytes(PathOf(run, fresh), made));
    std::filesystem::remove(PathOf(run, fresh));

    const std::string name = std::string("out") + e;
    const std::string out = PathOf(run, name);
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    switch (row.target) {
    case Target::NamedPipe:
        ASSERT_EQ(mkfifo(out.c_str(), 0644), 0);
        break;
    case Target::LinkToDevice:
        std::filesystem::create_symlink("/dev/null", out);
        break;
    case Target::LinkLoop:
        std::filesystem::create_symlink(name, out);
        break;
    case Target::ReadOnly:
        ASSERT_TRUE(WriteBytes(out, old));
        ASSERT_EQ(chmod(out.c_str(), 0444), 0);
        break;
    case Target::Directory:
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        break;
    case Target::LinkChain:
        std::filesystem::create_directories(PathOf(run, "sub"));
        ASSERT_TRUE(WriteBytes(PathOf(run, std::string("sub/real") + e), old));
        std::filesystem::create_symlink(std::string("real") + e,
                                        PathOf(run, std::string("sub/mid") + e));
        std::filesystem::create_symlink(std::string("sub/mid") + e, out);
        break;
    case Target::DanglingLink:
        std::filesystem::create_symlink(std::string("made") + e, out);
        break;
    case Target::PrivateFile:
        ASSERT_TRUE(WriteBytes(out, old));
        ASSERT_EQ(chmod(out.c_str(), 0600), 0);
        break;
    case Target::FileOfOthers:
        ASSERT_TRUE(WriteBytes(out, old));
        ASSERT_EQ(chown(out.c_str(), kNobody, kOtherGroup), 0);
        ASSERT_EQ(chmod(out.c_str(), 0640), 0);
        break;
    case Target::HardLinked:
        ASSERT_TRUE(WriteBytes(out, old));
        std::filesystem::create_hard_link(out, PathOf(run, std::string("other") + e));
        break;
    }
    const std::set<std::string> before = TreeEntries(run.dir);
    struct stat was {};
    ASSERT_EQ(lstat(out.c_str(), &was), 0);
    const FileSnapshot oldFile = S_ISREG(was.st_mode) ? TakeSnapshot(out) : FileSnapshot{};

    run.child = RunWriter(run, writer, name);
    ASSERT_TRUE(WaitForExit(run.child));
    const bool builder = writer.writer == Writer::Builder;
    const bool refused = row.status != kStatusDone;
    EXPECT_EQ(run.child.exitStatus, builder || !refused ? row.status : 1)
        << DescribeChild(run.child);
    if (refused) {
        const std::string line = builder ? "vt_build: " + Filled(row.builderLine, e)
                                         : std::string("vt_inspect: no ") +
                                               (writer.writer == Writer::Png ? "PNG" : "BMP") +
                                               " written: " + Filled(row.pictureLine, e);
        EXPECT_EQ(Escaped(run.child.err), Escaped(line + "\n"));
    } else {
        EXPECT_EQ(Escaped(run.child.err), "");
    }
    if (builder && refused) {
        EXPECT_TRUE(IsFailureMessage(run.child.out, row.status));
    } else if (builder) {
        EXPECT_EQ(Escaped(run.child.out), "");
    } else {
        EXPECT_EQ(run.child.out.find("  wrote \"" + name + "\"") != std::string::npos, !refused)
            << Escaped(run.child.out);
    }

    // What stood at the name is still there, of the same kind; a link still links.
    struct stat now {};
    ASSERT_EQ(lstat(out.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & S_IFMT, was.st_mode & S_IFMT);
    if (S_ISLNK(was.st_mode)) {
        EXPECT_EQ(now.st_ino, was.st_ino) << "the link was replaced";
    }
    std::set<std::string> expected = before;
    if (refused) {
        EXPECT_EQ(TreeEntries(run.dir), expected) << "nothing temporary left";
        if (S_ISREG(was.st_mode)) {
            ExpectUnchanged(oldFile, out);
        }
        return;
    }
    const std::string written = Filled(row.writtenFile, e);
    expected.insert(written);
    EXPECT_EQ(TreeEntries(run.dir), expected) << "nothing temporary left";
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadBytes(PathOf(run, written), bytes));
    EXPECT_EQ(bytes, made);
    struct stat landed {};
    ASSERT_EQ(stat(PathOf(run, written).c_str(), &landed), 0);
    if (row.target == Target::PrivateFile) {
        EXPECT_EQ(landed.st_mode & 07777, 0600u);
    }
    if (row.target == Target::FileOfOthers) {
        EXPECT_EQ(landed.st_mode & 07777, 0640u);
        EXPECT_EQ(landed.st_uid, kNobody);
        EXPECT_EQ(landed.st_gid, kOtherGroup);
    }
    if (row.target == Target::HardLinked) {
        // The new file is a file of its own: the other name keeps the old one.
        std::vector<std::uint8_t> other;
        ASSERT_TRUE(ReadBytes(PathOf(run, std::string("other") + e), other));
        EXPECT_EQ(other, old);
        EXPECT_EQ(landed.st_nlink, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(E2e, OutputTargetTable,
                         testing::Combine(testing::ValuesIn(kTargetRows),
                                          testing::ValuesIn(kWriters)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).description) + "_" +
                                    std::get<1>(info.param).name;
                         });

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
