// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: vt_inspect's track file reader, its report and its pictures.
//
// The input is a two-byte width (big-endian, 0 for none, as --width gives it)
// followed by the track file's bytes. The file is read with the record's width
// and, when one is given, with that width too. For each reading the report is
// formatted, and a decoded picture is written as a PNG and as a BMP; the BMP
// must convert back, through the picture loader (with --invert when its
// bottom-left pixel is cleared), to the same pixels, and to a track that the
// format holds.

#include "base/bytefile.hpp"
#include "base/calculator_text.hpp"
#include "base/escape.hpp"
#include "conversion/run.hpp"
#include "inspect/inspect.hpp"
#include "inspect/track_pictures.hpp"
#include "picture/picture.hpp"
#include "surface/surface.hpp"
#include "trackfile/trackfile.hpp"
#include "window/window_script.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kWidthPrefix = 2;
constexpr std::int32_t kLargestWidthOption = 32767; // as vt_inspect's --width takes it
// Pictures are drawn only up to this many pixels, so that one input takes
// milliseconds; the reader itself is run on every input.
constexpr std::size_t kLargestDrawnPicture = std::size_t{1} << 20;
// What the picture loader accepts, and so what a written BMP can convert back from.
constexpr std::int32_t kLeastSide = 8;
constexpr std::int32_t kMostWidth = 32760; // the widest picture whose track fits 32767
constexpr std::int32_t kMostSide = 32767;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_inspect: %s\n", what.c_str());
    std::abort();
}

// Files the pictures go to: a directory of their own under TMPDIR, made at the
// first use and removed at exit. Kept in static storage that outlives every
// exit handler.
char workDirectory[4096];

void RemoveWorkFiles() {
    const std::string directory = workDirectory;
    unlink((directory + "/track.png").c_str());
    unlink((directory + "/track.bmp").c_str());
    rmdir(directory.c_str());
}

std::string WorkDirectory() {
    if (workDirectory[0] == '\0') {
        const char* base = std::getenv("TMPDIR");
        const std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fuzz_inspect.XXXXXX";
        if (pattern.size() >= sizeof workDirectory) {
            Fail("TMPDIR is too long");
        }
        std::memcpy(workDirectory, pattern.c_str(), pattern.size() + 1);
        if (mkdtemp(workDirectory) == nullptr) {
            Fail("cannot make a directory under TMPDIR for the pictures");
        }
        std::atexit(RemoveWorkFiles);
    }
    return workDirectory;
}

void CheckReport(const TrackReport& report, std::size_t fileLength, std::int32_t widthOverride) {
    if (report.fileLength != fileLength) {
        Fail("the report gives another file length than the file's");
    }
    if (report.widthGiven != (widthOverride > 0)) {
        Fail("the report says the width was given when it was not, or the other way round");
    }
    if (!report.pixels.empty()) {
        const std::uint64_t total =
            static_cast<std::uint64_t>(report.width) * static_cast<std::uint64_t>(report.height);
        if (report.pixels.size() != total) {
            Fail("the decoded picture does not hold width x height pixels");
        }
        for (const std::uint8_t pixel : report.pixels) {
            if (pixel > 1) {
                Fail("a decoded pixel is neither 0 nor 1");
            }
        }
    }
}

// The code point of the well-formed UTF-8 character at text[at], and its
// length; length 0 when the bytes there are not one.
std::size_t Utf8At(const std::string& text, std::size_t at, std::uint32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    codePoint = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = codePoint << 6 | (next & 0x3Fu);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kLeast[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
        codePoint > 0x10FFFF) {
        return 0;
    }
    return length;
}

// Whether a terminal could act on the character, or it could reorder or break
// the line: C0 and C1 controls, DEL, bidirectional controls, line separators.
bool ActsOnTheTerminal(std::uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void CheckFormattedReport(const TrackReport& report) {
    const std::string text = FormatReport(report, "fuzz.89s");
    // The comment is shown as the calculator's characters, in UTF-8.
    if (text.find(Quoted(CalculatorCodesAsUtf8(report.comment)) + "\n") == std::string::npos) {
        Fail("the formatted report does not show the comment whole");
    }
    // Whatever the comment holds, its line is well-formed UTF-8 with nothing
    // in it that a terminal acts on.
    const std::size_t from = text.find("  comment");
    const std::size_t to = text.find('\n', from);
    for (std::size_t i = from; i < to;) {
        std::uint32_t codePoint = 0;
        const std::size_t length = Utf8At(text, i, codePoint);
        if (length == 0) {
            Fail("the formatted report shows a byte of the file that is not UTF-8");
        }
        if (ActsOnTheTerminal(codePoint)) {
            Fail("the formatted report shows a control character of the file");
        }
        i += length;
    }
}

// The BMP, read back as vt_conv reads a picture, must give the same pixels.
void CheckBmpConvertsBack(const TrackReport& report, const std::string& path) {
    Run run; // a run for each picture read back
    ByteFile& picture = run.conversion.picture;
    if (OpenForReading(picture, path).code != 0) {
        Fail("cannot open the written BMP");
    }
    PictureFormat format;
    std::string problem;
    if (!ReadPictureHeader(picture, format, problem)) {
        Fail("the written BMP's header is refused by the picture check: " + problem);
    }
    format.invert = BmpConvertsInverted(report);
    if (!ScanPicture(run.console, picture, format, problem)) {
        Fail("the written BMP is refused by the picture check: " + problem);
    }
    if (format.width != report.width || format.height != report.height) {
        Fail("the written BMP has another size than the track");
    }
    ScriptWindowEvents(run.window, {});
    InitGraph(run.surface, run.window, run.console, format.trackWidth, format.height, "fuzz");
    std::int32_t width = 0;
    std::int32_t height = 0;
    LoadPicture(run.surface, run.console, picture, format, width, height);
    // A width that is not a whole number of bytes is widened with marked columns.
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const bool marked =
                x >= report.width ||
                report.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(report.width) +
                              static_cast<std::size_t>(x)] != 0;
            if ((GetPixel(run.surface, x, y) == MarkColour) != marked) {
                Fail("the written BMP converts back to other pixels at (" + std::to_string(x) +
                     ", " + std::to_string(y) + ")");
            }
        }
    }
    // And to a track: no run, and no stream, larger than the file holds.
    if (!TrackFitsFormat(run.surface, width, height, problem)) {
        Fail("the written BMP converts to a picture no track holds: it " + problem);
    }
    CloseGraph(run.surface);
}

void CheckPictures(const TrackReport& report) {
    if (report.pixels.empty() || report.pixels.size() > kLargestDrawnPicture) {
        return;
    }
    const std::string png = WorkDirectory() + "/track.png";
    const std::string bmp = WorkDirectory() + "/track.bmp";
    std::string problem;
    if (!WriteTrackPng(report, DefaultScale(report), png, FileIdentity{}, problem)) {
        Fail("the PNG of a decoded picture is not written: " + problem);
    }
    // A track that would not convert back is refused with a reason.
    if (!WriteTrackBmp(report, bmp, FileIdentity{}, problem)) {
        if (problem.empty()) {
            Fail("the BMP is refused without a reason");
        }
        return;
    }
    if (report.width >= kLeastSide && report.width <= kMostWidth && report.height >= kLeastSide &&
        report.height <= kMostSide) {
        CheckBmpConvertsBack(report, bmp);
    }
}

void InspectOnce(const std::vector<std::uint8_t>& file, std::int32_t widthOverride) {
    const TrackReport report = InspectTrack(file, widthOverride);
    CheckReport(report, file.size(), widthOverride);
    CheckFormattedReport(report);
    CheckPictures(report);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int32_t widthOverride = 0;
    std::size_t prefix = 0;
    if (size >= kWidthPrefix) {
        widthOverride = ((data[0] << 8) | data[1]) & kLargestWidthOption;
        prefix = kWidthPrefix;
    }
    const std::vector<std::uint8_t> file(data + prefix, data + size);
    InspectOnce(file, 0);
    if (widthOverride > 0) {
        InspectOnce(file, widthOverride);
    }
    return 0;
}
