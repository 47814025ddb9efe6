// SPDX-License-Identifier: GPL-2.0-or-later
// PNG through libpng, and the BMP that vt_conv reads back. Both are made and
// written a row at a time, so that the time they take follows the pixels they
// write and their memory is a row or two, whatever the track's size fields say.

#include "inspect/render.hpp"

#include "base/bytefile.hpp"
#include "base/escape.hpp"
#include "base/file_system.hpp"
#include "base/palette.hpp"
#include "base/paths.hpp"
#include "base/run_exit.hpp"
#include "base/track_colours.hpp"
#include "base/track_geometry.hpp"
#include "base/track_layout.hpp"
#include "base/track_runs.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The PNG's palette, by index: the colouring vt_conv's window shows too.
constexpr std::uint8_t kMarkIndex = 0;
constexpr std::uint8_t kClearIndex = 1;
constexpr std::uint8_t kFirstSegmentIndex = 2; // and the three after it
constexpr std::uint8_t kStartIndex = 6;
constexpr std::array<Rgb, 7> kPngPalette{{
    kShownMarked,
    kShownCleared,
    kShownSegments[0],
    kShownSegments[1],
    kShownSegments[2],
    kShownSegments[3],
    kShownStart,
}};
constexpr int kPngBitDepth = 4; // enough for the palette's seven colours

// The largest PNG written, in pixels: 16384 x 16384.
constexpr std::int64_t kMostPngPixels = std::int64_t{1} << 28;

// ---- Where a picture goes ----

// A temporary file beside the named one, renamed onto it when whole, so that a
// failed write never leaves a damaged picture where a good one was; or
// standard output, for "-".
struct PictureOutput {
    std::string path;
    std::string temporary; // empty for standard output
    SystemHandle handle = kNoHandle;
    std::int64_t written = 0;
    int error = 0;     // the first write's failure
    FileIdentity keep; // the track being read, which the picture must not replace
    // Why libpng gave up, in its words; a fixed array, since libpng leaves by longjmp.
    std::array<char, 160> libraryWords{};
    bool outOfMemory = false; // an allocation libpng asked for failed
};

constexpr int kTemporaryNameTries = 100;

// The track read is never replaced by its own picture, under any of its names.
bool ReplacesTrackRead(const PictureOutput& out, std::string& problem) {
    if (!SameFile(IdentityAtPath(out.path), out.keep)) {
        return false;
    }
    problem = "cannot write " + Quoted(out.path) +
              ": it is the track being read: give the picture another name";
    return true;
}

bool BeginOutput(PictureOutput& out, const std::string& path, const FileIdentity& keep,
                 std::string& problem) {
    out.path = path;
    out.keep = keep;
    if (path == kStandardOutputName) {
        if (StandardOutputIsTerminal()) {
            problem = "standard output is a terminal: send the picture into a file or a pipe";
            return false;
        }
        return true;
    }
    // A name the system would refuse or change is refused by the rule it breaks.
    const NameRule broken = BrokenNameRule(path);
    if (!broken.words.empty()) {
        problem = "cannot write " + Quoted(path) + ": " + broken.words;
        return false;
    }
    // What is there already is replaced only when it is a file: a device or a
    // pipe of that name would be replaced by one.
    if (!PlantedLinkOnTheWay(path).empty()) {
        problem = "cannot write " + Quoted(path) + ": " + kPlantedLinkWords;
        return false;
    }
    if (ReplacesTrackRead(out, problem)) {
        return false;
    }
    FileKind kind = FileKind::Regular;
    if (KindAtPath(path, kind) == 0 && kind != FileKind::Regular) {
        problem = "cannot write " + Quoted(path) + ": " + NotAFileWords(kind) +
                  ": give the name of a file, or - for standard output";
        return false;
    }
    // A file that may not be written (read-only, or held by another program)
    // is refused as vt_conv and vt_build refuse it.
    const ReplaceTarget target = TargetAtPath(path);
    if (target.refusal != 0) {
        problem = "cannot create " + Quoted(path) + ": " + SystemErrorText(target.refusal);
        return false;
    }
    std::random_device seed;
    std::mt19937 random(seed());
    int error = EEXIST;
    // A signal that ends the run removes the temporary file, once it is remembered.
    HoldEndingSignals();
    for (int attempt = 0; attempt < kTemporaryNameTries && error == EEXIST; ++attempt) {
        out.temporary = TemporaryNameBeside(path, random);
        error = OpenSystemFile(out.temporary, OpenMode::CreateNew, out.handle, kind);
    }
    if (error == 0) {
        RememberTemporaryFile(out.temporary.c_str());
    }
    ReleaseEndingSignals();
    if (error != 0) {
        out.temporary.clear();
        problem = "cannot create " + Quoted(path) + ": " + SystemErrorText(error);
        return false;
    }
    return true;
}

void WriteOutput(PictureOutput& out, const void* data, std::size_t length) {
    if (out.error != 0) {
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (out.temporary.empty()) {
        out.error =
            WriteStandardOutput(std::string_view(reinterpret_cast<const char*>(bytes), length));
        return;
    }
    std::size_t done = 0;
    while (out.error == 0 && done < length) {
        std::size_t put = 0;
        out.error = WriteSystemFile(out.handle, bytes + done, length - done, out.written, put);
        if (out.error == 0 && put == 0) {
            out.error = ENOSPC;
        }
        done += put;
        out.written += static_cast<std::int64_t>(put);
    }
}

// Closes the temporary file and removes it; standard output stays open. A
// temporary file that cannot be removed is named in the problem, so that the
// user can remove it.
void AbandonOutput(PictureOutput& out, std::string& problem) {
    if (out.handle != kNoHandle) {
        CloseSystemFile(out.handle);
    }
    out.handle = kNoHandle;
    if (!out.temporary.empty()) {
        const int error = RemoveFile(out.temporary);
        if (error != 0) {
            problem += "; the unfinished file " + Quoted(out.temporary) +
                       " could not be removed: " + SystemErrorText(error);
        }
        ForgetTemporaryFile();
        out.temporary.clear();
    }
}

// The failed write in the system's words.
std::string WriteProblem(const PictureOutput& out) {
    return "cannot write " +
           (out.temporary.empty() ? std::string("standard output") : Quoted(out.path)) + ": " +
           SystemErrorText(out.error);
}

// Puts the finished picture in place: forced to the disk and renamed onto the
// name given.
bool FinishOutput(PictureOutput& out, std::string& problem) {
    if (out.error == 0 && !out.temporary.empty()) {
        const SystemHandle handle = out.handle;
        out.handle = kNoHandle;
        // A picture that replaces another keeps its permissions and attributes.
        TakeAttributesOf(out.path, handle);
        out.error = SyncSystemFile(handle);
        const int closed = CloseSystemFile(handle);
        if (out.error == 0) {
            out.error = closed;
        }
        // Right before the rename: the name may have changed since the start.
        if (out.error == 0 && ReplacesTrackRead(out, problem)) {
            AbandonOutput(out, problem);
            return false;
        }
        if (out.error == 0) {
            out.error = ReplaceFileWith(out.temporary, out.path);
        }
        if (out.error == 0) {
            ForgetTemporaryFile();
            out.temporary.clear();
        }
    }
    if (out.error == 0) {
        return true;
    }
    problem = WriteProblem(out);
    AbandonOutput(out, problem);
    return false;
}

// ---- The PNG's rows ----

// The centre of one square of a thick line, in PNG pixels.
struct Stamp {
    int x = 0;
    int y = 0;
};

// A segment as the squares that draw it, only those that touch the PNG,
// ordered by their row.
struct DrawnLine {
    std::vector<Stamp> stamps;
    int reach = 0; // pixels a square reaches each way from its centre
    std::uint8_t colour = 0;
};

// The parameters t in [low, high] of a line a + b t whose value lies in [from, to].
void NarrowTo(double a, double b, double from, double to, double& low, double& high) {
    if (b == 0) {
        if (a < from || a > to) {
            low = 1;
            high = 0;
        }
        return;
    }
    const double t1 = (from - a) / b;
    const double t2 = (to - a) / b;
    low = std::max(low, std::min(t1, t2));
    high = std::min(high, std::max(t1, t2));
}

// A line between picture pixels' centres, drawn scale pixels thick so that it
// shows: squares at steps of under a pixel along it. Only the steps whose
// square can touch the PNG are made; the squares are those of the whole line.
DrawnLine LineInside(int scale, int x1, int y1, int x2, int y2, std::uint8_t colour, int width,
                     int height) {
    DrawnLine line;
    line.colour = colour;
    line.reach = std::max(1, scale / 3);
    const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1)) * scale + 1;
    const double half = scale / 2.0;
    const auto centre = [&](int from, int to, double t) {
        return static_cast<int>((from + (to - from) * t) * scale + half);
    };
    // The part of the line whose squares may touch the PNG, a pixel to spare.
    double low = 0;
    double high = 1;
    const double margin = line.reach + 2;
    NarrowTo(x1 * static_cast<double>(scale) + half, (x2 - x1) * static_cast<double>(scale),
             -margin, width + margin, low, high);
    NarrowTo(y1 * static_cast<double>(scale) + half, (y2 - y1) * static_cast<double>(scale),
             -margin, height + margin, low, high);
    if (low > high) {
        return line;
    }
    const int first = std::max(0, static_cast<int>(low * steps) - 1);
    const int last = std::min(steps, static_cast<int>(high * steps) + 1);
    for (int i = first; i <= last; ++i) {
        const double t = static_cast<double>(i) / steps;
        const Stamp stamp{centre(x1, x2, t), centre(y1, y2, t)};
        if (stamp.x + line.reach >= 0 && stamp.x - line.reach < width &&
            stamp.y + line.reach >= 0 && stamp.y - line.reach < height) {
            line.stamps.push_back(stamp);
        }
    }
    std::stable_sort(line.stamps.begin(), line.stamps.end(),
                     [](const Stamp& a, const Stamp& b) { return a.y < b.y; });
    return line;
}

void Fill(std::vector<std::uint8_t>& row, int from, int to, std::uint8_t colour) {
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(row.size()));
    if (from < to) {
        std::fill(row.begin() + from, row.begin() + to, colour);
    }
}

void DrawLineInRow(std::vector<std::uint8_t>& row, int y, const DrawnLine& line) {
    auto stamp = std::lower_bound(line.stamps.begin(), line.stamps.end(), y - line.reach,
                                  [](const Stamp& s, int value) { return s.y < value; });
    for (; stamp != line.stamps.end() && stamp->y <= y + line.reach; ++stamp) {
        Fill(row, stamp->x - line.reach, stamp->x + line.reach + 1, line.colour);
    }
}

// A segment's number beside its first end, as the window shows it: the digit
// in the marked colour on a patch of the segment's colour.
struct DrawnLabel {
    int left = 0; // the patch's top-left corner, in PNG pixels
    int top = 0;
    int cell = 1; // PNG pixels a glyph pixel
    std::uint8_t colour = 0;
    int digit = 1; // 1 to 4
};

// The digits 1 to 4, three glyph pixels wide and five high, a row a number
// (the highest of its three bits the leftmost pixel).
constexpr std::array<std::array<std::uint8_t, 5>, 4> kDigitGlyphs{{
    {0b010, 0b110, 0b010, 0b010, 0b111}, // 1
    {0b110, 0b001, 0b010, 0b100, 0b111}, // 2
    {0b110, 0b001, 0b010, 0b001, 0b110}, // 3
    {0b101, 0b101, 0b111, 0b001, 0b001}, // 4
}};
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
// The patch holds the glyph and a glyph pixel's border around it.
constexpr int kLabelWidth = kGlyphWidth + 2;
constexpr int kLabelHeight = kGlyphHeight + 2;

// The label of a segment whose first end's centre is at (x, y) in PNG
// pixels: the patch above and right of it, kept inside the PNG.
DrawnLabel LabelAt(int x, int y, int scale, std::uint8_t colour, int digit, int width, int height) {
    DrawnLabel label;
    label.cell = std::max(2, scale);
    label.colour = colour;
    label.digit = digit;
    label.left = std::clamp(x + label.cell, 0, std::max(0, width - kLabelWidth * label.cell));
    label.top = std::clamp(y - (kLabelHeight + 1) * label.cell, 0,
                           std::max(0, height - kLabelHeight * label.cell));
    return label;
}

void DrawLabelInRow(std::vector<std::uint8_t>& row, int y, const DrawnLabel& label) {
    const int cellRow = (y - label.top) / label.cell;
    if (y < label.top || cellRow >= kLabelHeight) {
        return;
    }
    for (int cellColumn = 0; cellColumn < kLabelWidth; ++cellColumn) {
        const int gx = cellColumn - 1;
        const int gy = cellRow - 1;
        const bool inGlyph = gx >= 0 && gx < kGlyphWidth && gy >= 0 && gy < kGlyphHeight &&
                             ((kDigitGlyphs[static_cast<std::size_t>(label.digit - 1)]
                                           [static_cast<std::size_t>(gy)] >>
                               (kGlyphWidth - 1 - gx)) &
                              1) != 0;
        const int from = label.left + cellColumn * label.cell;
        Fill(row, from, from + label.cell, inGlyph ? kMarkIndex : label.colour);
    }
}

// The start point's square: an outline scale / 2 pixels thick.
struct DrawnSquare {
    int left = 0;
    int top = 0;
    int side = 0;
    int thick = 0;
    std::uint8_t colour = 0;
};

void DrawSquareInRow(std::vector<std::uint8_t>& row, int y, const DrawnSquare& square) {
    if (y < square.top || y >= square.top + square.side) {
        return;
    }
    const int left = square.left;
    const int right = square.left + square.side;
    if (y < square.top + square.thick || y >= square.top + square.side - square.thick) {
        Fill(row, left, right, square.colour);
        return;
    }
    Fill(row, left, left + square.thick, square.colour);
    Fill(row, right - square.thick, right, square.colour);
}

// A failed write stops libpng at once; the write's error says why.
void WritePngBytes(png_structp png, png_bytep data, png_size_t length) {
    PictureOutput& out = *static_cast<PictureOutput*>(png_get_io_ptr(png));
    WriteOutput(out, data, length);
    if (out.error != 0) {
        png_error(png, "write failed");
    }
}

void FlushPngBytes(png_structp) {}

// libpng's own words are kept for the one line the run writes, never printed.
void KeepPngError(png_structp png, png_const_charp message) {
    PictureOutput& out = *static_cast<PictureOutput*>(png_get_error_ptr(png));
    std::snprintf(out.libraryWords.data(), out.libraryWords.size(), "%s", message);
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// libpng's memory, so that a failed allocation is known for what it is: libpng
// only reports one in words of its own, as a failure to encode.
png_voidp AllocateForPng(png_structp png, png_alloc_size_t size) {
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        static_cast<PictureOutput*>(png_get_mem_ptr(png))->outOfMemory = true;
    }
    return memory;
}

void FreeForPng(png_structp, png_voidp memory) {
    std::free(memory);
}

// Writes the rows through libpng; false when libpng gave up. No object with a
// destructor may be made in here: libpng leaves by longjmp.
bool EncodePng(PictureOutput& out, int width, int height, const TrackReport& report, int scale,
               const std::vector<DrawnLine>& lines, const std::vector<DrawnLabel>& labels,
               const DrawnSquare& square, std::vector<std::uint8_t>& row, png_color* palette) {
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &out, KeepPngError,
                                                IgnorePngWarning, &out, AllocateForPng, FreeForPng);
    out.outOfMemory = out.outOfMemory || png == nullptr;
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, WritePngBytes, FlushPngBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 kPngBitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, static_cast<int>(kPngPalette.size()));
    png_write_info(png, info);
    png_set_packing(png); // one byte a pixel in, four bits a pixel out
    for (int y = 0; y < height && out.error == 0; ++y) {
        const std::uint8_t* pixels =
            report.pixels.data() + static_cast<std::size_t>(y / scale) * report.width;
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x)] = pixels[x / scale] != 0 ? kMarkIndex : kClearIndex;
        }
        for (const DrawnLine& line : lines) {
            DrawLineInRow(row, y, line);
        }
        for (const DrawnLabel& label : labels) {
            DrawLabelInRow(row, y, label);
        }
        DrawSquareInRow(row, y, square);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Why a track gives no picture: a sound stream too large to decode, or one
// that does not decode at all.
std::string NoPictureProblem(const TrackReport& report, const char* work) {
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(std::max(report.width, 0)) * std::max(report.height, 0);
    if (report.failures.empty() && pixels > kMostDecodedPixels) {
        return "the track is " + std::to_string(report.width) + " x " +
               std::to_string(report.height) + " pixels, more than the " +
               std::to_string(kMostDecodedPixels) +
               " (2^28) that vt_inspect decodes into a picture, so there is nothing to " + work;
    }
    return std::string("the stream does not decode to a picture, so there is nothing to ") + work;
}

// Why the picture, written as it is decoded, would not convert back to a
// track: vt_conv widens it to whole bytes with marked columns, which join the
// runs that reach a row's end, and a run or the whole stream may then be more
// than a track file holds. Empty when it converts. One walk over the runs the
// conversion would make.
std::string ConvertBackProblem(const TrackReport& report) {
    const std::int32_t width = report.width;
    const std::int32_t trackWidth = TrackWidthOf(width);
    bool marked = true; // the first run is marked, 0 pixels long when the top-left pixel is not
    std::int64_t run = 0;
    std::int64_t runFrom = 0;
    std::int64_t streamBytes = 0;
    std::string reason;
    const auto endRun = [&](std::int64_t at) {
        if (run > static_cast<std::int64_t>(kLongestRun)) {
            reason = RunTooLongReason(run, RunLengthKnown::Whole, marked ? "marked" : "clear",
                                      static_cast<std::int32_t>(runFrom % trackWidth),
                                      static_cast<std::int32_t>(runFrom / trackWidth));
        }
        streamBytes += static_cast<std::int64_t>(
            RunCodeWidth(static_cast<std::uint32_t>(std::min<std::int64_t>(run, kLongestRun))));
        if (reason.empty() && streamBytes > static_cast<std::int64_t>(kLongestRunStream)) {
            reason = StreamTooLargeReason(streamBytes);
        }
        marked = !marked;
        run = 0;
        runFrom = at;
    };
    std::int64_t at = 0;
    for (std::int32_t y = 0; y < report.height && reason.empty(); ++y) {
        const std::uint8_t* row = report.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < trackWidth && reason.empty(); ++x, ++at) {
            const bool pixel = x >= width || row[x] != 0;
            if (pixel != marked) {
                endRun(at);
            }
            ++run;
        }
    }
    if (reason.empty()) {
        endRun(at);
    }
    if (reason.empty()) {
        return "";
    }
    if (trackWidth == width) {
        return "the picture would not convert back to a track: it " + reason;
    }
    return "the picture would not convert back to a track: read " + std::to_string(width) +
           " pixels wide, it is widened to " + std::to_string(trackWidth) +
           " with marked columns when it is converted, and then it " + reason +
           "; read at another --width it may convert";
}

void PutLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

} // namespace

int DefaultScale(const TrackReport& report) {
    const int longest = std::max(report.width, report.height);
    if (longest <= 0) {
        return 1;
    }
    return std::clamp(800 / longest, 1, 8);
}

bool WriteTrackPng(const TrackReport& report, int scale, const std::string& path,
                   const FileIdentity& keep, std::string& problem) {
    if (report.pixels.empty()) {
        problem = NoPictureProblem(report, "draw");
        return false;
    }
    const std::int64_t pngWidth = std::int64_t{report.width} * scale;
    const std::int64_t pngHeight = std::int64_t{report.height} * scale;
    if (pngWidth * pngHeight > kMostPngPixels) {
        problem = "the picture at scale " + std::to_string(scale) + " would be " +
                  std::to_string(pngWidth) + " x " + std::to_string(pngHeight) +
                  " pixels, more than the " + std::to_string(kMostPngPixels) +
                  " (16384 x 16384) a PNG may have here: give a smaller --scale";
        return false;
    }
    const int width = static_cast<int>(pngWidth);
    const int height = static_cast<int>(pngHeight);
    // Segments run through the centres that were clicked, inside the stored
    // corners' squares; each is kept to the part that shows.
    constexpr int c = kPointerSquareCentre;
    std::vector<DrawnLine> lines;
    std::vector<DrawnLabel> labels;
    for (std::size_t i = 0; i < report.segments.size(); ++i) {
        const Segment& s = report.segments[i];
        const auto colour = static_cast<std::uint8_t>(kFirstSegmentIndex + i);
        lines.push_back(
            LineInside(scale, s.x1 + c, s.y1 + c, s.x2 + c, s.y2 + c, colour, width, height));
        labels.push_back(LabelAt((s.x1 + c) * scale + scale / 2, (s.y1 + c) * scale + scale / 2,
                                 scale, colour, static_cast<int>(i) + 1, width, height));
    }
    const DrawnSquare square{StartPixels(report.startX) * scale, StartPixels(report.startY) * scale,
                             kPointerSquareSize * scale, std::max(1, scale / 2), kStartIndex};
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    std::array<png_color, kPngPalette.size()> palette{};
    for (std::size_t i = 0; i < kPngPalette.size(); ++i) {
        palette[i] = png_color{kPngPalette[i].red, kPngPalette[i].green, kPngPalette[i].blue};
    }

    PictureOutput out;
    if (!BeginOutput(out, path, keep, problem)) {
        return false;
    }
    if (!EncodePng(out, width, height, report, scale, lines, labels, square, row, palette.data())) {
        // A failed allocation ends the run as every one does, the unfinished
        // picture removed first.
        if (out.outOfMemory && out.error == 0) {
            std::string left;
            AbandonOutput(out, left);
            StopOutOfMemory("to encode " + Quoted(path) + ": an allocation the PNG library " +
                            "asked for failed" + left);
        }
        problem = out.error != 0
                      ? WriteProblem(out)
                      : "cannot encode " + Quoted(path) +
                            ": the PNG library gave up: " + EscapedText(out.libraryWords.data());
        AbandonOutput(out, problem);
        return false;
    }
    return FinishOutput(out, problem);
}

bool BmpConvertsInverted(const TrackReport& report) {
    const std::size_t bottomLeft =
        static_cast<std::size_t>(std::max(report.height - 1, 0)) * report.width;
    return bottomLeft < report.pixels.size() && report.pixels[bottomLeft] == 0;
}

bool WriteTrackBmp(const TrackReport& report, const std::string& path, const FileIdentity& keep,
                   std::string& problem) {
    if (report.pixels.empty()) {
        problem = NoPictureProblem(report, "write");
        return false;
    }
    // vt_conv takes pictures within the track's size limits; any other would not convert back.
    if (report.width < kLeastPictureSide || report.height < kLeastPictureSide ||
        report.width > kMostPictureWidth || report.height > kMostPictureSide) {
        problem =
            "the track is " + std::to_string(report.width) + " x " + std::to_string(report.height) +
            " pixels, and vt_conv converts only pictures of " + std::to_string(kLeastPictureSide) +
            " to " + std::to_string(kMostPictureWidth) + " pixels wide and " +
            std::to_string(kLeastPictureSide) + " to " + std::to_string(kMostPictureSide) + " high";
        return false;
    }
    problem = ConvertBackProblem(report);
    if (!problem.empty()) {
        return false;
    }
    // 14-byte file header, 40-byte information header, 16 palette entries.
    constexpr std::uint32_t kPixelsAt = 14 + 40 + 16 * 4;
    const std::uint32_t stride = static_cast<std::uint32_t>((report.width + 7) / 8 * 4);
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(report.height);
    std::vector<std::uint8_t> header;
    header.push_back('B'); // signature
    header.push_back('M');
    PutLittle(header, kPixelsAt + imageSize, 4);                     // file size
    PutLittle(header, 0, 4);                                         // two reserved words
    PutLittle(header, kPixelsAt, 4);                                 // offset of the pixel data
    PutLittle(header, 40, 4);                                        // information header size
    PutLittle(header, static_cast<std::uint32_t>(report.width), 4);  // width
    PutLittle(header, static_cast<std::uint32_t>(report.height), 4); // height, bottom-up
    PutLittle(header, 1, 2);                                         // planes
    PutLittle(header, 4, 2);                                         // bits per pixel
    PutLittle(header, 0, 4);                                         // compression: none
    PutLittle(header, imageSize, 4);                                 // image size
    PutLittle(header, 2835, 4);                                      // 72 dpi across
    PutLittle(header, 2835, 4);                                      // 72 dpi down
    PutLittle(header, 16, 4);                                        // colours used
    PutLittle(header, 0, 4);                                         // important colours
    // The standard 16-colour palette: blue, green, red, unused.
    for (const Rgb& rgb : kStandardPalette) {
        header.push_back(rgb.blue);
        header.push_back(rgb.green);
        header.push_back(rgb.red);
        header.push_back(0);
    }
    if (header.size() != kPixelsAt) {
        problem = "internal error: BMP header has the wrong length";
        return false;
    }
    PictureOutput out;
    if (!BeginOutput(out, path, keep, problem)) {
        return false;
    }
    WriteOutput(out, header.data(), header.size());
    std::vector<std::uint8_t> line(stride);
    for (std::int32_t row = report.height - 1; row >= 0 && out.error == 0; --row) {
        std::fill(line.begin(), line.end(), 0xFF); // white, padding included
        for (std::int32_t x = 0; x < report.width; ++x) {
            const bool marked =
                report.pixels[static_cast<std::size_t>(row) * report.width + x] != 0;
            const std::uint8_t index = marked ? kBlack : kWhite;
            std::uint8_t& cell = line[static_cast<std::size_t>(x / 2)];
            cell = x % 2 == 0 ? static_cast<std::uint8_t>((cell & 0x0F) | (index << 4))
                              : static_cast<std::uint8_t>((cell & 0xF0) | index);
        }
        WriteOutput(out, line.data(), line.size());
    }
    return FinishOutput(out, problem);
}
