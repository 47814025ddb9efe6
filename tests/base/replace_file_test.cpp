// SPDX-License-Identifier: GPL-2.0-or-later
// The durable replace: the new file appears at its target only whole, through
// links resolved once; what may not be replaced is refused at the start and
// again right before the rename, with the step and the reason told; the old
// file's mode is kept; an abandoned replace leaves nothing behind.

#include "base/replace_file.hpp"

#include "base/status.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w', ' ', 'f', 'i', 'l', 'e'};

class Replace : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vt_replace_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Writes kNew through the replace; the Outcome of the first failed step.
Outcome ReplaceWithNew(ReplaceFile& file, const std::string& path, const FileIdentity& keep = {}) {
    const Outcome begun = BeginReplace(file, path, keep, "it is the file to keep");
    if (begun.code != 0) {
        return begun;
    }
    const Outcome written = WriteReplacement(file, 0, kNew.data(), kNew.size());
    return written.code != 0 ? written : FinishReplace(file);
}

TEST_F(Replace, TheNewFileAppearsWholeOnlyAtTheRename) {
    Put(Path("out"), kOld);
    ReplaceFile file;
    ASSERT_EQ(BeginReplace(file, Path("out"), {}, "").code, 0);
    ASSERT_EQ(WriteReplacement(file, 0, kNew.data(), kNew.size()).code, 0);
    // A second write at an offset lands where it is told, over the first.
    const Bytes patch = {'N'};
    ASSERT_EQ(WriteReplacement(file, 0, patch.data(), patch.size()).code, 0);
    EXPECT_EQ(Contents(Path("out")), kOld) << "the target is the old file until the rename";
    EXPECT_EQ(fs::path(file.temporary).parent_path(), fs::path(dir)) << "made beside the target";
    EXPECT_EQ(Names(dir).size(), 2u);
    ASSERT_EQ(FinishReplace(file).code, 0);
    Bytes expected = kNew;
    expected[0] = 'N';
    EXPECT_EQ(Contents(Path("out")), expected);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out"}) << "nothing temporary left";
    EXPECT_TRUE(file.temporary.empty());
}

// The links are followed once, at the start: a link turned elsewhere
// meanwhile does not move the file replaced, and the links stay links.
TEST_F(Replace, LinksAreResolvedOnceAndStay) {
    fs::create_directory(Path("sub"));
    Put(Path("sub/real"), kOld);
    Put(Path("other"), kOld);
    fs::create_symlink("real", Path("sub/mid"));
    fs::create_symlink("sub/mid", Path("out"));
    ReplaceFile file;
    ASSERT_EQ(BeginReplace(file, Path("out"), {}, "").code, 0);
    EXPECT_EQ(file.target, Path("sub/real"));
    fs::remove(Path("out"));
    fs::create_symlink("other", Path("out"));
    ASSERT_EQ(WriteReplacement(file, 0, kNew.data(), kNew.size()).code, 0);
    ASSERT_EQ(FinishReplace(file).code, 0);
    EXPECT_EQ(Contents(Path("sub/real")), kNew);
    EXPECT_EQ(Contents(Path("other")), kOld);
    EXPECT_TRUE(fs::is_symlink(Path("out")));
    EXPECT_TRUE(fs::is_symlink(Path("sub/mid")));
    EXPECT_EQ(Names(Path("sub")), (std::vector<std::string>{"mid", "real"}));
}

TEST_F(Replace, TheOldFilesModeIsKept) {
    Put(Path("out"), kOld);
    ASSERT_EQ(chmod(Path("out").c_str(), 0604), 0);
    ReplaceFile file;
    ASSERT_EQ(ReplaceWithNew(file, Path("out")).code, 0);
    struct stat made {};
    ASSERT_EQ(stat(Path("out").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0604u);
    EXPECT_EQ(Contents(Path("out")), kNew);
}

// What stands at the name, and what the start's check says of it.
enum class InTheWay { ReadOnlyFile, Directory, NamedPipe, TheFileToKeep, MissingFolder };

TEST_F(Replace, WhatMayNotBeReplacedIsRefusedAtTheStart) {
    struct RefusalCase {
        const char* what;
        InTheWay inTheWay;
        std::string name;
        ReplaceStep step;
        ReplaceRefusal refusal;
        int code;
        std::string reason;
    };
    const RefusalCase cases[] = {
        {"a read-only file, even for root", InTheWay::ReadOnlyFile, "out", ReplaceStep::CheckTarget,
         ReplaceRefusal::Protected, kStatusAccessDenied, "Permission denied"},
        {"a directory", InTheWay::Directory, "out", ReplaceStep::CheckTarget,
         ReplaceRefusal::NotAFile, kStatusAccessDenied, "Is a directory"},
        {"a named pipe", InTheWay::NamedPipe, "out", ReplaceStep::CheckTarget,
         ReplaceRefusal::NotAFile, kStatusAccessDenied, "it is a named pipe, not a file"},
        {"the file to keep, under another name", InTheWay::TheFileToKeep, "out",
         ReplaceStep::CheckTarget, ReplaceRefusal::KeptFile, kStatusAccessDenied,
         "it is the file to keep"},
        {"a folder that does not exist", InTheWay::MissingFolder, "no/out", ReplaceStep::Create,
         ReplaceRefusal::None, kStatusPathNotFound, "No such file or directory"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Path("keep"), kOld);
        switch (c.inTheWay) {
        case InTheWay::ReadOnlyFile:
            Put(Path("out"), kOld);
            chmod(Path("out").c_str(), 0444);
            break;
        case InTheWay::Directory:
            fs::create_directory(Path("out"));
            break;
        case InTheWay::NamedPipe:
            ASSERT_EQ(mkfifo(Path("out").c_str(), 0644), 0);
            break;
        case InTheWay::TheFileToKeep:
            fs::create_hard_link(Path("keep"), Path("out"));
            break;
        case InTheWay::MissingFolder:
            break;
        }
        const std::vector<std::string> before = Names(dir);
        ReplaceFile file;
        const Outcome refused = ReplaceWithNew(file, Path(c.name), IdentityAtPath(Path("keep")));
        EXPECT_EQ(refused.code, c.code);
        EXPECT_EQ(std::string(refused.action), "create");
        EXPECT_EQ(refused.subject, Path(c.name));
        EXPECT_EQ(std::string(ReasonOf(refused)), c.reason);
        EXPECT_EQ(file.failedStep, c.step);
        EXPECT_EQ(file.refusal, c.refusal);
        EXPECT_EQ(Names(dir), before) << "nothing made";
        EXPECT_EQ(Contents(Path("keep")), kOld);
        std::error_code ignored;
        fs::permissions(Path("out"), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(Path("out"));
        fs::remove(Path("keep"));
    }
}

// Right before the rename the name is checked again: one that has turned
// into the file to keep (or anything else that may not be replaced) is
// refused, and the unfinished file is the caller's to abandon.
TEST_F(Replace, ANameChangedMeanwhileIsCaughtRightBeforeTheRename) {
    Put(Path("keep"), kOld);
    Put(Path("out"), kOld);
    ReplaceFile file;
    ASSERT_EQ(
        BeginReplace(file, Path("out"), IdentityAtPath(Path("keep")), "it is the file to keep")
            .code,
        0);
    ASSERT_EQ(WriteReplacement(file, 0, kNew.data(), kNew.size()).code, 0);
    fs::remove(Path("out"));
    fs::create_hard_link(Path("keep"), Path("out"));
    const Outcome refused = FinishReplace(file);
    EXPECT_EQ(refused.code, kStatusAccessDenied);
    EXPECT_EQ(file.failedStep, ReplaceStep::CheckTargetAgain);
    EXPECT_EQ(file.refusal, ReplaceRefusal::KeptFile);
    EXPECT_EQ(Contents(Path("keep")), kOld);
    EXPECT_EQ(Names(dir).size(), 3u) << "the unfinished file is still there";
    EXPECT_EQ(AbandonReplace(file), 0);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"keep", "out"}));
    EXPECT_TRUE(file.temporary.empty());
}

// Under a file-size limit below the bytes written: whether the write fails
// there with code 101 and the system's error, the old file left as it was.
bool FullDiskStopsTheWrite(const std::string& out) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Bytes big(4096, 0x55);
    ReplaceFile file;
    const bool begun = BeginReplace(file, out, {}, "").code == 0;
    const Outcome written = WriteReplacement(file, 0, big.data(), big.size());
    const bool told = written.code == kStatusDiskFull && written.sysError == EFBIG &&
                      std::string(written.action) == "write" &&
                      file.failedStep == ReplaceStep::Write;
    return begun && told && Contents(out) == kOld && AbandonReplace(file) == 0;
}

// A full disk, here the file-size limit in a child of its own.
TEST_F(Replace, AFullDiskGivesCode101AtTheWrite) {
    Put(Path("out"), kOld);
    EXPECT_EXIT(std::_Exit(FullDiskStopsTheWrite(Path("out")) ? 0 : 1), testing::ExitedWithCode(0),
                "");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out"});
}

TEST_F(Replace, AnAbandonedReplaceLeavesTheOldFileAndNothingElse) {
    Put(Path("out"), kOld);
    ReplaceFile file;
    ASSERT_EQ(BeginReplace(file, Path("out"), {}, "").code, 0);
    ASSERT_EQ(WriteReplacement(file, 0, kNew.data(), kNew.size()).code, 0);
    EXPECT_EQ(AbandonReplace(file), 0);
    EXPECT_EQ(file.handle, kNoHandle);
    EXPECT_EQ(Contents(Path("out")), kOld);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out"});
}

} // namespace
