// SPDX-License-Identifier: GPL-2.0-or-later
// Byte files: what a file holds is what is read, at any position and across
// buffer boundaries, and every system failure comes back with its code.

#include "base/bytefile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// mkdtemp writes the name it chose over the six X's, so the pattern must be a writable array and
// not a pointer to a literal. Returning made as a std::string copies the name before that local
// array goes.
std::string TempDir() {
    char pattern[] = "/tmp/vt_fileio_XXXXXX";
    const char* made = mkdtemp(pattern);
    // EXPECT and not ASSERT: a fatal assertion leaves by a plain return, which a function that
    // gives a value cannot use.
    EXPECT_NE(made, nullptr);
    return made;
}

// A file of count random bytes (from seed) at path; gives the bytes.
std::vector<std::uint8_t> RandomFile(const std::string& path, std::size_t count,
                                     std::uint32_t seed) {
    // The same seed gives the same bytes on every run, so a failing offset can be reproduced. Each
    // byte is the low eight bits of one mt19937 draw.
    std::vector<std::uint8_t> model(count);
    std::mt19937 random(seed);
    for (std::uint8_t& byte : model) {
        byte = static_cast<std::uint8_t>(random());
    }
    // The stream is a temporary that ends with this statement. Its destructor flushes and closes
    // it, so the bytes are in the file before the caller opens it by name.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(model.data()),
               static_cast<std::streamsize>(model.size()));
    return model;
}

// Compares single-byte reads with the model in memory. Seeking before each read means no read
// relies on the position the last one left.
TEST(ByteFile, ReadsAtRandomPositionsAcrossBufferBoundaries) {
    const std::string path = TempDir() + "/data.bin";
    const std::vector<std::uint8_t> model = RandomFile(path, 300000, 7);
    // The positions come from a generator of their own, so their order does not depend on how many
    // draws the file's contents took.
    std::mt19937 random(11);
    ByteFile file;
    ASSERT_EQ(OpenForReading(file, path).code, 0);
    // Forwards and backwards, near and far, over the whole file.
    for (int step = 0; step < 400000; ++step) {
        // The remainder lies in 0 to 299999, so the position is at most that of the last byte and
        // the read below has to succeed.
        const std::size_t at = random() % model.size();
        std::uint8_t byte = 0;
        ASSERT_EQ(SeekTo(file, static_cast<std::int64_t>(at)).code, 0);
        ASSERT_EQ(ReadByte(file, byte).code, 0);
        ASSERT_EQ(byte, model[at]) << "offset " << at << " step " << step;
    }
    std::int64_t length = 0;
    ASSERT_EQ(FileLength(file, length).code, 0);
    EXPECT_EQ(length, static_cast<std::int64_t>(model.size()));
    ASSERT_EQ(CloseFile(file).code, 0);
}

TEST(ByteFile, SequentialReadsFollowTheFileAndStopAtItsEndWithCode100) {
    const std::string path = TempDir() + "/three.bin";
    std::ofstream(path, std::ios::binary) << "abc";
    ByteFile file;
    ASSERT_EQ(OpenForReading(file, path).code, 0);
    std::string read;
    std::uint8_t byte = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ReadByte(file, byte).code, 0);
        read.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(read, "abc");
    // The three reads used up "abc", so this fourth one finds nothing. Its outcome must name the
    // file as well as carry code 100.
    const Outcome past = ReadByte(file, byte);
    EXPECT_EQ(past.code, 100);
    EXPECT_EQ(past.subject, path);
    // Moving past the end is allowed; the read there fails.
    ASSERT_EQ(SeekTo(file, 1000).code, 0);
    EXPECT_EQ(ReadByte(file, byte).code, 100);
    EXPECT_EQ(CloseFile(file).code, 0);
}

TEST(ByteFile, BlockReadsGiveTheBytesOfAnyStretchAndMixWithByteReads) {
    const std::string path = TempDir() + "/blocks.bin";
    const std::vector<std::uint8_t> model = RandomFile(path, 200000, 5);
    ByteFile file;
    ASSERT_EQ(OpenForReading(file, path).code, 0);
    // Stretches inside the buffer, across its end, longer than it, backwards
    // and of no bytes, each after a byte read somewhere else.
    const struct {
        // The pairs sit around multiples of 65536: {65530, 12} covers 65530 to 65541 and so
        // crosses 65536, {131071, 1} is the last byte before 131072, and {70000, 65536} is exactly
        // that long. {199990, 10} ends with the file's last byte, which must still count as a full
        // read.
        std::size_t at, count;
    } stretches[] = {{0, 10}, {65530, 12}, {100, 140000},  {199990, 10},
                     {5, 0},  {131071, 1}, {70000, 65536}, {3, 196000}};
    for (const auto& stretch : stretches) {
        std::uint8_t byte = 0;
        // Reading the byte at 100000 first puts the file in the same place before each row, so a
        // row does not profit from what the row before it left loaded.
        ASSERT_EQ(SeekTo(file, static_cast<std::int64_t>(model.size() / 2)).code, 0);
        ASSERT_EQ(ReadByte(file, byte).code, 0);
        std::vector<std::uint8_t> read(stretch.count);
        ASSERT_EQ(SeekTo(file, static_cast<std::int64_t>(stretch.at)).code, 0);
        // For the row of no bytes the vector is empty and data() may be null. The call must still
        // succeed and leave the position at 5.
        ASSERT_EQ(ReadBytes(file, read.data(), read.size()).code, 0);
        ASSERT_TRUE(std::equal(read.begin(), read.end(),
                               model.begin() + static_cast<std::ptrdiff_t>(stretch.at)))
            << stretch.count << " bytes from " << stretch.at;
        // The position follows the block.
        if (stretch.at + stretch.count < model.size()) {
            // After {65530, 12} this must give the byte at 65542. The row that ends at 200000 has
            // no next byte, hence the condition around it.
            ASSERT_EQ(ReadByte(file, byte).code, 0);
            EXPECT_EQ(byte, model[stretch.at + stretch.count]);
        }
    }
    // A block that runs past the end is the file ending too early.
    std::vector<std::uint8_t> tail(20);
    // Starts at 199990 and asks for 20 bytes where 10 remain. Only the outcome is checked, not
    // what the short read put into tail.
    ASSERT_EQ(SeekTo(file, static_cast<std::int64_t>(model.size()) - 10).code, 0);
    const Outcome past = ReadBytes(file, tail.data(), tail.size());
    EXPECT_EQ(past.code, 100);
    EXPECT_EQ(past.subject, path);
    ASSERT_EQ(CloseFile(file).code, 0);
}

// The path is a function of the directory because that name is known only once the test runs. The
// lambdas in the table capture nothing, so they convert to plain function pointers.
struct OpenCase {
    const char* name;
    std::string (*path)(const std::string& dir);
    int code;
};

// The two missing cases both fail with ENOENT on a POSIX system, so the error number alone cannot
// tell 2 from 3; where the path breaks off decides. The name of 300 letters is over the usual
// limit of 255 bytes for one component.
const OpenCase kOpenCases[] = {
    {"missing file", [](const std::string& d) { return d + "/none.bmp"; }, 2},
    {"missing directory on the way", [](const std::string& d) { return d + "/no/none.bmp"; }, 3},
    {"a file used as a directory", [](const std::string& d) { return d + "/plain/x.bmp"; }, 3},
    {"a directory", [](const std::string& d) { return d + "/sub"; }, 5},
    {"a name too long", [](const std::string& d) { return d + "/" + std::string(300, 'n'); }, 3},
};

TEST(ByteFile, OpeningFailuresGiveTheirCodes) {
    const std::string dir = TempDir();
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    // The plain file must exist before the loop: without it, "plain/x.bmp" would be one more
    // missing directory and not a file used as one.
    std::ofstream(dir + "/plain") << "x";
    for (const OpenCase& c : kOpenCases) {
        ByteFile file;
        const Outcome opened = OpenForReading(file, c.path(dir));
        // EXPECT lets the remaining rows run after a wrong one, and c.name tells which row it was.
        EXPECT_EQ(opened.code, c.code) << c.name;
        EXPECT_STREQ(opened.action, "open") << c.name;
        // POSIX lets open() take a directory for reading, so the directory row also requires that
        // the refusal carries a system error number.
        EXPECT_NE(opened.sysError, 0) << c.name;
    }
}

TEST(ByteFile, ErrorTableMapsSystemErrorsOntoCodes) {
    // ENOENT has no row here, since its code depends on the path; the opening cases cover it.
    const struct {
        int sysError;
        int code;
    } table[] = {{EMFILE, 4},   {ENFILE, 4},  {EACCES, 5},       {EPERM, 5},
                 {EISDIR, 5},   {EBUSY, 5},   {ETXTBSY, 5},      {ENOSPC, 101},
                 {EDQUOT, 101}, {EFBIG, 101}, {EROFS, 150},      {EIO, 162},
                 {EINVAL, 162}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ENOMEM, 203}};
    for (const auto& row : table) {
        EXPECT_EQ(CodeForSystemError(row.sysError, "x"), row.code) << row.sysError;
    }
}

// Whether the descriptor is open in this process.
bool IsOpen(SystemHandle handle) {
    // F_GETFD fails on a number that is not open and changes nothing on one that is. It tells
    // whether the number is in use, not which file it stands for.
    return fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

// A file closes when it goes, however it was left; one closed before is not
// closed again, so that a descriptor opened since under the same number stays.
TEST(ByteFile, ClosesItselfWhenItGoesAndNeverTwice) {
    const std::string directory = TempDir();
    const std::string path = directory + "/data.bin";
    const struct {
        const char* what;
        bool closeFirst;
        // std::function and not a function pointer, because these lambdas capture path.
        std::function<Outcome(ByteFile&)> open;
    } cases[] = {
        {"read, left open", false, [&](ByteFile& file) { return OpenForReading(file, path); }},
        {"read to its end, left open", false,
         [&](ByteFile& file) {
             const Outcome opened = OpenForReading(file, path);
             std::uint8_t byte = 0;
             // The file holds the single byte "x", so one successful read brings it to its end. A
             // failed open is passed on unchanged and stops the test at the ASSERT in the loop.
             return opened.code == 0 ? ReadByte(file, byte) : opened;
         }},
        {"read, closed before it goes", true,
         [&](ByteFile& file) { return OpenForReading(file, path); }},
    };
    std::ofstream(path) << "x";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SystemHandle handle = kNoHandle;
        int later = -1;
        {
            // The inner block ends the file's life before the checks below, which is why its
            // handle is copied out first.
            ByteFile file;
            ASSERT_EQ(c.open(file).code, 0);
            handle = file.handle;
            ASSERT_TRUE(IsOpen(handle));
            if (c.closeFirst) {
                ASSERT_EQ(CloseFile(file).code, 0);
                later = open(path.c_str(), O_RDONLY); // takes the number just freed
                // POSIX gives the lowest free number, so the new descriptor should take the one
                // just released. If it did not, the check after the block would prove nothing,
                // hence ASSERT.
                ASSERT_EQ(later, static_cast<int>(handle));
            }
        }
        if (c.closeFirst) {
            EXPECT_TRUE(IsOpen(later)) << "a file closed twice closed another's descriptor";
            close(later);
        } else {
            // Nothing has been opened since the file went, so a number still in use here can only
            // be the file's own.
            EXPECT_FALSE(IsOpen(handle)) << "the file was left open";
        }
    }
    // The file goes first because rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(directory.c_str());
}

} // namespace
