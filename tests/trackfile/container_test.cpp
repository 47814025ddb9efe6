// SPDX-License-Identifier: GPL-2.0-or-later
// The link-file container: whole finished files compared byte for byte with
// the format's tables and checked with libtifiles2, and the temporary file
// that keeps an existing track safe when a run stops.

#include "tests/support/program_end.hpp"
#include "tests/trackfile/track_support.hpp"

#include "base/run_exit.hpp"
#include "trackfile/trackfile.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes link files from small invented tracks and checks the bytes on disk against expected files,
// fixed offsets and an external checker. Each test works in the temporary directory its fixture
// enters, so file names are relative and a directory listing shows stray files at once. Runs that
// must stop are played in a child process; the parent then looks at the exit code, the captured
// text and what is left on disk. Loops over cases share one directory, so most clean up before the
// next case.
class LinkFile : public TrackDirectory {};
class ContainerDeathTest : public TrackDirectory {};

// The characters repeat after 95: index 94 gives "~" and index 95 a blank again. The 126 asked for
// below are one full round and 31 more.
std::string PrintableCharacters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(static_cast<char>(0x20 + i % 95)); // blank to "~"
    }
    return text;
}

// The size is stored high byte first, unlike the checksum and the file length: 0x00, 0xA4 gives
// 164. The file must have at least 88 bytes, as nothing is checked here.
std::uint32_t VariableSize(const Bytes& file) {
    return (std::uint32_t{file[86]} << 8) | file[87];
}

// Adds the two size bytes and the data, up to but not including end, which callers set to the
// checksum's offset. The sum stays 32 bits wide so that a test can see whether it passes 65535.
std::uint32_t SumFrom86(const Bytes& file, std::size_t end) {
    std::uint32_t sum = 0;
    for (std::size_t i = 86; i < end; ++i) {
        sum += file[i];
    }
    return sum;
}

// The 90 bytes taken off are the 88 ahead of the data and the 2 of the checksum, so a 254-byte
// file must show size 164. The line breaks around the number keep 16 from matching 164. The name
// is looked for whole, directory part included, so it must fit the eight-byte field, as "sub/oval"
// just does.
void ExpectAcceptedByTifiles(const std::string& path, const TrackInput& input) {
    std::string output;
    const int status = RunTifilesCheck(path, output);
    const std::string shown = output.substr(0, 600); // the data can be long
    EXPECT_EQ(status, 0) << shown;
    const std::size_t size = ConvertedTrackFile(input).size() - 90;
    EXPECT_NE(output.find("\nsize: " + std::to_string(size) + "\n"), std::string::npos) << shown;
    EXPECT_NE(output.find("folder: main\n"), std::string::npos) << shown;
    EXPECT_NE(output.find("\nname: " + input.name + "\n"), std::string::npos) << shown;
}

// One track and the place its file must appear. A directory named here must hold nothing else,
// because the test lists it and then removes it whole.
struct FileCase {
    const char* what;
    TrackInput input;
    std::string directory; // made before the run when not empty
    std::string fileName;
};

// The sixteen segment numbers all differ, so two values written in each other's place can show up
// in a byte comparison. Laps and angle keep the defaults of TrackInput.
TrackInput Track(std::string name, Picture picture, std::string comment) {
    TrackInput input;
    input.name = std::move(name);
    input.picture = std::move(picture);
    input.segments = {Segment{1, 2, 3, 4}, Segment{5, 6, 7, 8}, Segment{9, 10, 11, 12},
                      Segment{13, 14, 15, 16}};
    input.start = StartPoint{4, 5};
    input.comment = std::move(comment);
    return input;
}

// Besides ordinary tracks, the cases take the format's limits. The largest variable has 61 fixed
// bytes, a stream of 65348 and a comment of 126, together 65535, the most its two size bytes can
// say.
TEST_F(LinkFile, WritesWholeFilesAsTheTablesGiveThem) {
    const Picture small = WithBoxes(ClearPicture(16, 8), {{2, 2, 12, 1}});
    const FileCase cases[] = {
        {"a 100-byte stream and a comment of three", Track("oval", AlternatePixels(100, 1), "abc"),
         "", "oval.89s"},
        {"an empty comment", Track("oval", small, ""), "", "oval.89s"},
        {"a comment of 126 characters", Track("oval", small, PrintableCharacters(126)), "",
         "oval.89s"},
        {"a name of 8 characters", Track("abcdefgh", small, "x"), "", "abcdefgh.89s"},
        {"a name of 4 characters", Track("ring", small, "x"), "", "ring.89s"},
        {"an empty name", Track("", small, "x"), "", ".89s"},
        {"a name with a directory", Track("sub/oval", small, "x"), "sub", "sub/oval.89s"},
        {"a checksum beyond 16 bits", Track("wrap", AlternateRows(254, 260), std::string(126, '~')),
         "", "wrap.89s"},
        {"the largest variable that fits",
         Track("big", AlternatePixels(65348, 1), PrintableCharacters(126)), "", "big.89s"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.directory.empty()) {
            std::filesystem::create_directory(c.directory);
        }
        // A failed assertion inside this helper ends only the helper, not the loop, so the
        // comparisons below still run and report on the same case.
        MakeTrackFile(c.input);
        const Bytes file = ReadFileBytes(c.fileName);
        EXPECT_TRUE(SameBytes(file, ConvertedTrackFile(c.input)));
        ExpectAcceptedByTifiles(c.fileName, c.input);

        // A bare name lands in the current directory, "sub/oval.89s" in "sub". The listing there
        // must give the bare file name alone, so a leftover temporary file would fail it as a
        // second entry.
        const std::string where = c.directory.empty() ? "." : c.directory;
        const std::string base = std::filesystem::path(c.fileName).filename();
        EXPECT_EQ(ListDirectory(where), std::vector<std::string>{base}) << "no temporary file left";
        // Several cases write oval.89s and each expects to be alone in its directory, so the file,
        // or the directory made for it, goes before the next round.
        std::filesystem::remove_all(c.directory.empty() ? c.fileName : c.directory);
    }
}

// The 254 bytes are 146 ahead of the stream, 100 of stream, 6 for the comment with its zeros and
// tag, and 2 of checksum.
TEST_F(LinkFile, FillsTheSizeLengthAndChecksumOfThe254ByteExample) {
    MakeTrackFile(Track("oval", AlternatePixels(100, 1), "abc"));
    const Bytes file = ReadFileBytes("oval.89s");
    ASSERT_EQ(file.size(), 254u);
    EXPECT_TRUE(SameBytes(Slice(file, 76, 4), {0xFE, 0x00, 0x00, 0x00})); // file length
    EXPECT_TRUE(SameBytes(Slice(file, 86, 2), {0x00, 0xA4}));             // variable size 164
    EXPECT_TRUE(SameBytes(Slice(file, 146, 100), Bytes(100, 0x01)));      // the stream
    EXPECT_TRUE(SameBytes(Slice(file, 246, 6), {0x00, 'a', 'b', 'c', 0x00, 0x2D}));
    // The sum takes in 166 bytes, at most 42330 in all, so it cannot wrap here and its two bytes
    // hold it complete.
    const std::uint32_t sum = SumFrom86(file, 252);
    EXPECT_TRUE(SameBytes(Slice(file, 252, 2), {static_cast<std::uint8_t>(sum & 0xFF),
                                                static_cast<std::uint8_t>(sum >> 8)}));
}

TEST_F(LinkFile, AnEmptyCommentEndsTheDataWithBothZerosAndTheTag) {
    const TrackInput input = Track("oval", ClearPicture(16, 8), "");
    MakeTrackFile(input);
    const Bytes file = ReadFileBytes("oval.89s");
    const std::size_t r = ExpectedRunStream(input.picture).size();
    // The 61 are the 58 bytes from offset 88 to the stream at 146, plus the three that follow it
    // when the comment is empty: two zeros and the tag.
    EXPECT_EQ(VariableSize(file), 61 + r);
    EXPECT_TRUE(SameBytes(Slice(file, 146 + r, 3), {0x00, 0x00, 0x2D}));
    EXPECT_EQ(file.size(), 146 + r + 3 + 2);
}

TEST_F(LinkFile, KeepsOnlyTheLow16BitsOfTheChecksum) {
    MakeTrackFile(Track("wrap", AlternateRows(254, 260), std::string(126, '~')));
    const Bytes file = ReadFileBytes("wrap.89s");
    // The checksum is the last two bytes and does not count itself, so the same offset ends the
    // sum and starts the comparison.
    const std::size_t end = file.size() - 2;
    const std::uint32_t sum = SumFrom86(file, end);
    // Without a sum above 65535 the test would pass even if nothing were cut off, so this guards
    // the choice of picture and comment.
    ASSERT_GT(sum, 65535u) << "the picture must make the sum wrap";
    EXPECT_TRUE(SameBytes(Slice(file, end, 2), {static_cast<std::uint8_t>(sum & 0xFF),
                                                static_cast<std::uint8_t>((sum >> 8) & 0xFF)}));
}

// A short name is filled up with zeros, while one of eight characters takes the whole field and
// leaves no room for a closing zero. Blanks, capitals and dots stay as they are. Each case has its
// own file name, so no clean-up is needed between them.
TEST_F(LinkFile, NamesTheVariableAfterTheTrack) {
    struct NameCase {
        std::string name;
        Bytes field; // offsets 64 to 71
    };
    const NameCase cases[] = {
        {"abcdefgh", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
        {"ring", {'r', 'i', 'n', 'g', 0x00, 0x00, 0x00, 0x00}},
        {" Oval.x", {' ', 'O', 'v', 'a', 'l', '.', 'x', 0x00}},
        {"", Bytes(8, 0x00)},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        MakeTrackFile(Track(c.name, ClearPicture(16, 8), ""));
        EXPECT_TRUE(SameBytes(Slice(ReadFileBytes(c.name + ".89s"), 64, 8), c.field));
    }
}

TEST_F(LinkFile, ReplacesAnExistingFileWhole) {
    // The old file is made much longer than the new one, so writing over its start without cutting
    // it off would leave 0xEE bytes behind the track.
    WriteFileBytes("oval.89s", Bytes(10000, 0xEE));
    const TrackInput input = Track("oval", ClearPicture(16, 8), "new");
    MakeTrackFile(input);
    EXPECT_TRUE(SameBytes(ReadFileBytes("oval.89s"), ConvertedTrackFile(input)));
    EXPECT_EQ(ListDirectory("."), std::vector<std::string>{"oval.89s"});
}

TEST_F(LinkFile, TheCheckerRefusesABadChecksumOrLength) {
    MakeTrackFile(Track("oval", ClearPicture(16, 8), "abc"));
    const Bytes good = ReadFileBytes("oval.89s");

    Bytes badChecksum = good;
    // Flips one bit in the checksum's low byte, which makes it differ from the true sum for
    // certain.
    badChecksum[badChecksum.size() - 2] ^= 0x01;
    WriteFileBytes("checksum.89s", badChecksum);
    std::string output;
    EXPECT_NE(RunTifilesCheck("checksum.89s", output), 0);
    EXPECT_NE(output.find("checksum"), std::string::npos) << output;

    Bytes badLength = good;
    // Offset 76 is the low byte of the file length. It lies ahead of offset 86, where the sum
    // begins, so the checksum still matches and the checker gets as far as comparing the length.
    badLength[76] ^= 0x01;
    WriteFileBytes("length.89s", badLength);
    // RunTifilesCheck appends to the string, so the first run's text has to go.
    output.clear();
    EXPECT_NE(RunTifilesCheck("length.89s", output), 0);
    EXPECT_NE(output.find("file-length"), std::string::npos) << output;
}

// What a stopped run wrote, standard output and standard error apart.
struct Captured {
    std::string outPath;
    std::string errPath;
};

// The files lie outside the test's directory so that they don't appear in its listings. The names
// are arrays because mkstemp writes the real name over the X's. Whoever calls this removes both
// files.
Captured MakeCaptureFiles() {
    char out[] = "/tmp/trackfile_out.XXXXXX";
    char err[] = "/tmp/trackfile_err.XXXXXX";
    close(mkstemp(out));
    close(mkstemp(err));
    return Captured{out, err};
}

// Only for the child process, as it replaces the process's own output streams. The files must
// exist already, since open is not told to create them. The death test then sees no text itself,
// which is why its pattern is empty and the files are read instead.
void RedirectTo(const Captured& captured) {
    dup2(open(captured.outPath.c_str(), O_WRONLY | O_TRUNC), STDOUT_FILENO);
    dup2(open(captured.errPath.c_str(), O_WRONLY | O_TRUNC), STDERR_FILENO);
}

// A file that is empty or cannot be opened gives an empty string, so the caller's comparison fails
// instead of the reading.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ContainerDeathTest, AStoppedRunLeavesAnExistingFileAsItWas) {
    Bytes old;
    for (int i = 0; i < 300; ++i) {
        // The low byte of i * 7 takes 256 different values before it repeats, so a shifted or
        // partly overwritten file would not compare equal.
        old.push_back(static_cast<std::uint8_t>(i * 7));
    }
    WriteFileBytes("oval.89s", old);
    // Stopped where a bad answer would stop it: the stream and header written.
    EXPECT_EXIT(RunAsProgram([&] {
                    ::Run run; // not gtest's Test::Run
                    MakeTrackFileUpToTheAnswers(run, TrackInput{});
                    EndRun(106);
                }),
                testing::ExitedWithCode(106), "");
    // The child shares the disk with this process but not its memory, so the files are the
    // evidence of what the stopped run did.
    EXPECT_TRUE(SameBytes(ReadFileBytes("oval.89s"), old));
    EXPECT_EQ(ListDirectory("."), std::vector<std::string>{"oval.89s"});
}

// Before the questions the unfinished file already holds the stream behind
// the room for the header and the record: a disk too full for it stops the
// run there, not once every answer is given. The finished track is written
// over it whole.
TEST_F(LinkFile, BeforeTheQuestionsTheUnfinishedFileHoldsTheStream) {
    const TrackInput input = Track("oval", AlternatePixels(100, 1), "abc");
    ::Run run; // not gtest's Test::Run
    MakeTrackFileUpToTheAnswers(run, input);
    const std::vector<std::string> names = ListDirectory(".");
    ASSERT_EQ(names.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the temporary name open.
    EXPECT_EQ(names[0].rfind(".oval.89s.", 0), 0u) << names[0];
    Bytes expected(146, 0x00);
    const Bytes stream = ExpectedRunStream(input.picture);
    expected.insert(expected.end(), stream.begin(), stream.end());
    EXPECT_TRUE(SameBytes(ReadFileBytes(names[0]), expected));
    // This run is in the test's own process and is left unfinished, so the test removes the file
    // itself.
    unlink(names[0].c_str());
    ForgetTemporaryFile();
}

// What the test sets up at the track's place before the creation. Nothing serves the case where
// the directory itself is missing.
enum class InTheWay { Nothing, ReadOnlyFile, Directory, LockedDirectory };

TEST_F(ContainerDeathTest, RefusesToCreateWhereTheSystemWould) {
    struct RefusalCase {
        const char* what;
        InTheWay inTheWay;
        std::string name;
        int code;
        std::string reason; // the line in words, naming the track file
    };
    const RefusalCase cases[] = {
        {"a missing directory", InTheWay::Nothing, "nodir/oval", 3,
         "vt_conv: cannot create \"nodir/oval.89s\": No such file or directory\n"},
        {"an existing read-only file", InTheWay::ReadOnlyFile, "oval", 5,
         "vt_conv: cannot create \"oval.89s\": Permission denied\n"},
        {"a directory of the name", InTheWay::Directory, "oval", 5,
         "vt_conv: cannot create \"oval.89s\": Is a directory\n"},
        {"a directory that cannot be written", InTheWay::LockedDirectory, "locked/oval", 5,
         "vt_conv: cannot create \"locked/oval.89s\": Permission denied\n"},
    };
    const Bytes old = {'o', 'l', 'd'};
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inTheWay == InTheWay::LockedDirectory && geteuid() == 0) {
            continue; // root writes into any directory
        }
        switch (c.inTheWay) {
        case InTheWay::Nothing:
            break;
        case InTheWay::ReadOnlyFile:
            WriteFileBytes("oval.89s", old);
            // The mode changes after the write, which it would otherwise forbid. Putting a new
            // file in place by renaming needs write permission for the directory only, so the
            // refusal has to come from looking at the old file itself.
            chmod("oval.89s", 0444);
            break;
        case InTheWay::Directory:
            std::filesystem::create_directory("oval.89s");
            break;
        case InTheWay::LockedDirectory:
            std::filesystem::create_directory("locked");
            // Mode 0555 still lets the test list the directory afterwards, but no entry can be
            // made in it.
            chmod("locked", 0555);
            break;
        }
        // Taken after the obstacle is in place, so the later comparison shows only what the
        // refused creation changed.
        const std::vector<std::string> before = ListDirectory(".");
        const Captured captured = MakeCaptureFiles();
        EXPECT_EXIT(RunAsProgram([&] {
                        RedirectTo(captured);
                        TrackFile track;
                        CreateTrackFile(track, TrackFileName(c.name), FileIdentity{});
                    }),
                    testing::ExitedWithCode(c.code), "");
        char message[64];
        // Code 3 gives "Runtime error 003 at 5300:", 26 characters. The seven that follow are
        // checked by their number alone, so the output must be 33 bytes long whatever the four
        // digits are.
        std::snprintf(message, sizeof message, "Runtime error %03d at 5300:", c.code);
        const std::string out = ReadText(captured.outPath);
        EXPECT_EQ(out.rfind(message, 0), 0u) << out;
        EXPECT_EQ(out.size(), std::string(message).size() + 7) << "four digits, \".\", CR LF";
        EXPECT_EQ(ReadText(captured.errPath), c.reason);
        unlink(captured.outPath.c_str());
        unlink(captured.errPath.c_str());

        EXPECT_EQ(ListDirectory("."), before) << "nothing created, nothing removed";
        if (c.inTheWay == InTheWay::ReadOnlyFile) {
            EXPECT_TRUE(SameBytes(ReadFileBytes("oval.89s"), old));
        }
        if (c.inTheWay == InTheWay::LockedDirectory) {
            EXPECT_TRUE(ListDirectory("locked").empty());
        }
        std::filesystem::permissions(".", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        if (std::filesystem::exists("oval.89s")) {
            chmod("oval.89s", 0644);
        }
        // Removing a name that does not exist is no error, so both calls can run after every case.
        std::filesystem::remove_all("oval.89s");
        std::filesystem::remove_all("locked");
    }
}

// The file the track is made from is never replaced, whatever its name turns
// into: a link to it when the file is created (the name is followed once,
// then), or another name of it put in place of the track's name while the
// track is written (caught right before the rename).
TEST_F(ContainerDeathTest, NeverReplacesTheFileItIsMadeFrom) {
    struct SourceCase {
        const char* what;
        bool linkBeforeCreate; // else: a hard link of the source put there after the creation
        std::string reason;
    };
    const SourceCase cases[] = {
        {"a link to the source at the creation", true,
         "vt_conv: cannot create \"pic.bmp\": it is the file the track is made from, which "
         "would be lost\n"},
        {"the source's other name put in place during the write", false,
         "vt_conv: cannot create \"out.89s\": it is the file the track is made from, which "
         "would be lost\n"},
    };
    const Bytes picture = {'B', 'M', 1, 2, 3};
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("pic.bmp", picture);
        if (c.linkBeforeCreate) {
            ASSERT_EQ(symlink("pic.bmp", "out.89s"), 0);
        } else {
            WriteFileBytes("out.89s", {'o', 'l', 'd'});
        }
        // The source is known by its identity, not its name, so a symbolic link and a second hard
        // link can both be recognised as the same file.
        const FileIdentity source = IdentityAtPath("pic.bmp");
        const Captured captured = MakeCaptureFiles();
        EXPECT_EXIT(RunAsProgram([&] {
                        RedirectTo(captured);
                        TrackFile track;
                        CreateTrackFile(track, "out.89s", source);
                        WriteContainerHeader(track, "out");
                        if (!c.linkBeforeCreate) {
                            // link fails when the new name exists, so the old file has to go
                            // first. It happens after the creation, so only a check made later can
                            // notice it.
                            unlink("out.89s");
                            link("pic.bmp", "out.89s");
                        }
                        FinishTrackFile(track);
                    }),
                    testing::ExitedWithCode(5), "");
        EXPECT_EQ(ReadText(captured.errPath), c.reason);
        unlink(captured.outPath.c_str());
        unlink(captured.errPath.c_str());
        EXPECT_TRUE(SameBytes(ReadFileBytes("pic.bmp"), picture));
        EXPECT_TRUE(SameFile(IdentityAtPath("out.89s"), source)) << "the name is left as it is";
        // Written in sorted order, as ListDirectory returns it.
        const std::vector<std::string> left = {"out.89s", "pic.bmp"};
        EXPECT_EQ(ListDirectory("."), left) << "no temporary file left";
        unlink("out.89s");
        unlink("pic.bmp");
    }
}

} // namespace
