// SPDX-License-Identifier: GPL-2.0-or-later
// Names of files on POSIX systems, and the temporary name beside a target,
// which fits wherever the target's name fits. (The Windows rules are checked
// under wine: tests/windows/seam_test.cpp.)

#include "base/paths.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(Paths, OnlyTheSlashSeparatesFolders) {
    const struct {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"oval.89s", "oval.89s", "."},  {"tracks/oval.89s", "oval.89s", "tracks"},
        {"/oval.89s", "oval.89s", "/"}, {"/a/b/oval.89s", "oval.89s", "/a/b"},
        {"a\\b.89s", "a\\b.89s", "."}, // a backslash is a character of the name here
        {"c:x.89s", "c:x.89s", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileNameOf(c.path), c.name);
        EXPECT_EQ(FolderOf(c.path), c.folder);
        EXPECT_TRUE(BrokenNameRule(c.path).words.empty()) << "Linux takes every name";
    }
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator('\\'));
}

std::size_t Characters(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

// ".<name>.XXXXXX" in the target's folder; a name too long to take the eight
// characters more gives up its last eight, so the temporary name never takes
// more bytes, or more characters, than the target's.
TEST(Paths, ATemporaryNameFitsBesideItsTarget) {
    std::mt19937 random(7);
    const std::string e = "\xC3\xA9"; // two bytes, one character
    std::string accented;
    for (int i = 0; i < 125; ++i) {
        accented += e;
    }
    const struct {
        std::string target;
        std::string start; // what the temporary name begins with, before the six letters
    } cases[] = {
        {"oval.89s", ".oval.89s."},
        {"tracks/oval.89s", "tracks/.oval.89s."},
        {"/oval.89s", "/.oval.89s."},
        {std::string(243, 'n') + ".89s", "." + std::string(243, 'n') + ".89s."}, // 255 with its 8
        {std::string(244, 'n') + ".89s", "." + std::string(240, 'n') + "."},
        {"d/" + std::string(251, 'n') + ".89s", "d/." + std::string(247, 'n') + "."},
        {accented + ".89s", "." + accented.substr(0, 2 * 121) + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string temporary = TemporaryNameBeside(c.target, random);
        ASSERT_EQ(temporary.size(), c.start.size() + 6) << temporary;
        EXPECT_EQ(temporary.substr(0, c.start.size()), c.start);
        const std::string name(FileNameOf(temporary));
        const std::string targetName(FileNameOf(c.target));
        EXPECT_LE(name.size(), 255u);
        if (targetName.size() + 8 > 255) {
            EXPECT_LE(name.size(), targetName.size());
            EXPECT_LE(Characters(name), Characters(targetName));
        }
    }
    // Six letters of their own each time, so that two runs never meet.
    EXPECT_NE(TemporaryNameBeside("oval.89s", random), TemporaryNameBeside("oval.89s", random));
}

TEST(Paths, TheManualIsItsManualPage) {
    EXPECT_EQ(ManualLine("vt_build"),
              "The manual: man vt_build, or man ./docs/man/vt_build.1 in the source tree.\n");
    EXPECT_EQ(std::string(kProgramFileSuffix), "");
    EXPECT_EQ(CommandWord("my pic.bmp"), "'my pic.bmp'"); // the shell's quoting
}

} // namespace
