// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures that declare far more than they hold: small files that would
// decode to a huge picture, and data hidden behind a small one. Each costs
// time and memory in proportion to what it holds until it is refused or
// read, measured by /usr/bin/time around vt_build; and a break request ends
// vt_conv's long check of a picture at once.

#include "tests/e2e/harness.hpp"
#include "tests/e2e/picture_fixture.hpp"
#include "tests/e2e/runs.hpp"
#include "tests/support/bmp_builder.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::set<std::string> DirectoryEntries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// ---- Building the pictures ----

void AppendBig32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
    AppendBig32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0, png.data() + typeAt, static_cast<uInt>(png.size() - typeAt));
    AppendBig32(png, static_cast<std::uint32_t>(crc));
}

// Raw deflate of bytes, ended by a full flush (so that more blocks can follow)
// or as the stream's last block.
Bytes Deflated(const Bytes& bytes, bool last) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&stream, bytes.size()) + 64);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_NE(deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH), Z_STREAM_ERROR);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// A zlib stream of the given bytes followed by zeros, made in moments however
// many zeros: a mebibyte of them is compressed once and its blocks repeated,
// each ending at a full flush so that the copies follow each other.
Bytes ZlibWithZeros(const Bytes& head, std::uint64_t zeros) {
    constexpr std::uint64_t kBlock = 1 << 20;
    Bytes stream = {0x78, 0xDA};
    const Bytes first = Deflated(head, false);
    stream.insert(stream.end(), first.begin(), first.end());
    const Bytes block = Deflated(Bytes(kBlock, 0), false);
    for (std::uint64_t i = 0; i < zeros / kBlock; ++i) {
        stream.insert(stream.end(), block.begin(), block.end());
    }
    const Bytes rest = Deflated(Bytes(zeros % kBlock, 0), true);
    stream.insert(stream.end(), rest.begin(), rest.end());
    // The Adler-32 of zeros: the sum stays 1, the sum of sums counts them.
    const uLong ofZeros = ((zeros % 65521) << 16) | 1;
    const uLong adler = adler32_combine(adler32(1, head.data(), static_cast<uInt>(head.size())),
                                        ofZeros, static_cast<z_off_t>(zeros));
    AppendBig32(stream, static_cast<std::uint32_t>(adler));
    return stream;
}

Bytes PngOf(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
            bool interlaced, const Bytes& zlibStream) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    AppendBig32(header, width);
    AppendBig32(header, height);
    header.insert(header.end(),
                  {static_cast<std::uint8_t>(bitDepth), static_cast<std::uint8_t>(colourType), 0, 0,
                   static_cast<std::uint8_t>(interlaced ? 1 : 0)});
    AppendChunk(png, "IHDR", header);
    constexpr std::size_t kChunk = 1 << 20;
    for (std::size_t at = 0; at < zlibStream.size(); at += kChunk) {
        const std::size_t end = std::min(zlibStream.size(), at + kChunk);
        AppendChunk(png, "IDAT",
                    Bytes(zlibStream.begin() + static_cast<std::ptrdiff_t>(at),
                          zlibStream.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    AppendChunk(png, "IEND", {});
    return png;
}

constexpr std::uint32_t kBombWidth = 32760;
constexpr std::uint32_t kBombHeight = 32767;

// A 1-bit grey picture of the largest size, every pixel 0: 130 KB.
Bytes OneBitBomb() {
    const std::uint64_t rowBytes = 1 + kBombWidth / 8;
    return PngOf(kBombWidth, kBombHeight, 1, PNG_COLOR_TYPE_GRAY, false,
                 ZlibWithZeros({}, rowBytes * kBombHeight));
}

// A run-length encoded BMP of the largest size that holds only its end of
// bitmap: every pixel index 0.
Bytes RunLengthBomb(std::uint16_t bits) {
    BmpRecipe recipe;
    recipe.width = static_cast<std::int32_t>(kBombWidth);
    recipe.height = static_cast<std::int32_t>(kBombHeight);
    recipe.bitsPerPixel = bits;
    recipe.compression = bits == 8 ? 1 : 2;
    recipe.paletteEntries = 2;
    recipe.useStoredPixels = true;
    recipe.storedPixels = {0x00, 0x01};
    return BuildBmp(recipe);
}

// 64 x 64 pixels with a line across, and 4 GiB of zeros behind them in the
// compressed stream: 4 MB.
Bytes HiddenTail() {
    Bytes rows;
    for (int y = 0; y < 64; ++y) {
        rows.push_back(0); // filter
        for (int i = 0; i < 8; ++i) {
            rows.push_back(y == 40 ? 0xFF : 0x00);
        }
    }
    return PngOf(64, 64, 1, PNG_COLOR_TYPE_GRAY, false, ZlibWithZeros(rows, 4ull << 30));
}

// A picture whose check takes a minute: 16-bit grey, interlaced, of the
// largest size, every pixel 0 (2 MB).
Bytes SlowPicture() {
    std::uint64_t raw = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint64_t columns = PNG_PASS_COLS(kBombWidth, pass);
        if (columns > 0) {
            raw += PNG_PASS_ROWS(kBombHeight, pass) * (1 + columns * 2);
        }
    }
    return PngOf(kBombWidth, kBombHeight, 16, PNG_COLOR_TYPE_GRAY, true, ZlibWithZeros({}, raw));
}

// ---- Measuring vt_build ----

struct Measured {
    int status = -1;
    std::string err;
    double seconds = -1;
    long peakKilobytes = -1;
};

Measured BuildUnderTime(RunState& run, const std::string& picture,
                        const std::vector<std::string>& more = {}) {
    const std::string times = PathOf(run, "times.txt");
    Launch launch = LaunchWith(run, {}, false);
    launch.program = "/usr/bin/time";
    launch.args = {"-f",          "%e %M", "-o",         times,
                   BuilderPath(), picture, "--segments", "1,1,2,2/3,3,4,4/5,5,6,6/7,1,7,2",
                   "--start",     "2,2",   "-o",         "out.89s"};
    launch.args.insert(launch.args.end(), more.begin(), more.end());
    run.child = StartWithoutTerminal(launch);
    Measured measured;
    EXPECT_TRUE(WaitForExit(run.child, 120000));
    measured.status = run.child.exitStatus;
    measured.err = run.child.err;
    // Behind a line on the status, when it is not 0.
    std::ifstream in(times);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        last = line;
    }
    std::istringstream(last) >> measured.seconds >> measured.peakKilobytes;
    return measured;
}

// Loose bounds, far from what a whole decoding costs (seconds, half a gigabyte).
constexpr double kMostSeconds = 1.0;
constexpr long kMostKilobytes = 60 * 1024;

struct BombCase {
    const char* name;
    Bytes (*build)();
    const char* file;
    const char* refusal; // the whole line behind the program's prefix
};

Bytes Rle8Bomb() {
    return RunLengthBomb(8);
}
Bytes Rle4Bomb() {
    return RunLengthBomb(4);
}

const char kRunLimit[] = ", and a track file holds runs of at most 65535 pixels: break that "
                         "stretch up with pixels of the other colour, or use a smaller picture\n";

const BombCase kBombCases[] = {
    {"Rle8EndOfBitmapOnly", Rle8Bomb, "bomb.bmp",
     "\"bomb.bmp\" has a run of at least 98280 marked pixels in a row from (0, 32764)"},
    {"Rle4EndOfBitmapOnly", Rle4Bomb, "bomb.bmp",
     "\"bomb.bmp\" has a run of at least 98280 marked pixels in a row from (0, 32764)"},
    {"OneBitPngOfOneColour", OneBitBomb, "bomb.png",
     "\"bomb.png\" has a run of at least 98280 pixels of one colour in a row from (0, 0)"},
};

void PrintTo(const BombCase& test, std::ostream* out) {
    *out << test.name;
}

struct DecodeBomb : Run, testing::WithParamInterface<BombCase> {};

TEST_P(DecodeBomb, IsRefusedAsSoonAsTheRunIsTooLongInLittleTimeAndMemory) {
    const BombCase& test = GetParam();
    ASSERT_TRUE(WriteBytes(PathOf(run, test.file), test.build()));
    const Measured measured = BuildUnderTime(run, test.file);
    EXPECT_EQ(measured.status, kStatusBadInput) << measured.err;
    EXPECT_EQ(measured.err, std::string("vt_build: ") + test.refusal + kRunLimit);
    EXPECT_GE(measured.seconds, 0.0) << "no time measured";
    EXPECT_LT(measured.seconds, kMostSeconds);
    EXPECT_GT(measured.peakKilobytes, 0) << "no memory measured";
    EXPECT_LT(measured.peakKilobytes, kMostKilobytes);
}

INSTANTIATE_TEST_SUITE_P(E2e, DecodeBomb, testing::ValuesIn(kBombCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Run, DataHiddenBehindAPngsImageIsNeverInflated) {
    ASSERT_TRUE(WriteBytes(PathOf(run, "hidden.png"), HiddenTail()));
    const Measured measured = BuildUnderTime(run, "hidden.png");
    EXPECT_EQ(measured.status, 0) << measured.err;
    EXPECT_GE(measured.seconds, 0.0) << "no time measured";
    EXPECT_LT(measured.seconds, kMostSeconds);
    EXPECT_LT(measured.peakKilobytes, kMostKilobytes);
}

// ---- A break during the check ----

enum class BreakBy { CtrlCKey, Sigint };

struct CheckBreakCase {
    const char* name;
    BreakBy by;
};

struct BreakDuringCheck : Run, testing::WithParamInterface<CheckBreakCase> {};

TEST_P(BreakDuringCheck, EndsTheRunAtOnceWith255AndWritesNothing) {
    ASSERT_TRUE(WriteBytes(PathOf(run, "slow.png"), SlowPicture()));
    const std::set<std::string> before = DirectoryEntries(run.dir);
    run.child = StartInTerminal(LaunchWith(run, {"slow.png"}, false));
    // Well into the check: it has used processor time, and asked nothing yet.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CpuSecondsSoFar(run.child) < 0.5 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(CpuSecondsSoFar(run.child), 0.5) << DescribeChild(run.child);
    const auto sent = std::chrono::steady_clock::now();
    if (GetParam().by == BreakBy::CtrlCKey) {
        TypeKeys(run.child, "\x03");
    } else {
        SendSignal(run.child, SIGINT);
    }
    ASSERT_TRUE(WaitForExit(run.child, 10000)) << DescribeChild(run.child);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_LT(waited, 2.0) << "the break was acted on only after " << waited << " s";
    EXPECT_EQ(run.child.exitStatus, kStatusBreak) << DescribeChild(run.child);
    EXPECT_EQ(Escaped(run.child.terminal), Escaped(kBreakEcho));
    EXPECT_EQ(run.child.err, "");
    EXPECT_EQ(DirectoryEntries(run.dir), before);
}

const CheckBreakCase kCheckBreakCases[] = {
    {"CtrlCKey", BreakBy::CtrlCKey},
    {"SigintFromOutside", BreakBy::Sigint},
};

INSTANTIATE_TEST_SUITE_P(E2e, BreakDuringCheck, testing::ValuesIn(kCheckBreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
