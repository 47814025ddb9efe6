// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG to look at: the track's picture, drawn scale times over, with the
// segments and the start over it, made and written through libpng a row at
// a time, so that the time it takes follows the pixels it writes and its
// memory is a row or two, whatever the track's size fields say.

#include "inspect/picture_output.hpp"
#include "inspect/track_pictures.hpp"

#include "base/escape.hpp"
#include "base/palette.hpp"
#include "base/track_colours.hpp"
#include "base/track_geometry.hpp"
#include "base/track_layout.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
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

// The picture's way out while libpng writes it, with what libpng says when
// it gives up: its words, in a fixed array (it leaves by longjmp), and
// whether an allocation it asked for failed.
struct PngWriting {
    PictureOutput& out;
    std::array<char, 160> libraryWords{};
    bool outOfMemory = false;
};

// A failed write stops libpng at once; the write's error says why.
void WritePngBytes(png_structp png, png_bytep data, png_size_t length) {
    PictureOutput& out = static_cast<PngWriting*>(png_get_io_ptr(png))->out;
    WriteOutput(out, data, length);
    if (out.error != 0) {
        png_error(png, "write failed");
    }
}

void FlushPngBytes(png_structp) {}

// libpng's own words are kept for the one line the run writes, never printed.
void KeepPngError(png_structp png, png_const_charp message) {
    PngWriting& writing = *static_cast<PngWriting*>(png_get_error_ptr(png));
    std::snprintf(writing.libraryWords.data(), writing.libraryWords.size(), "%s", message);
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// libpng's memory, so that a failed allocation is known for what it is: libpng
// only reports one in words of its own, as a failure to encode.
png_voidp AllocateForPng(png_structp png, png_alloc_size_t size) {
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        static_cast<PngWriting*>(png_get_mem_ptr(png))->outOfMemory = true;
    }
    return memory;
}

void FreeForPng(png_structp, png_voidp memory) {
    std::free(memory);
}

// Writes the rows through libpng; false when libpng gave up. No object with a
// destructor may be made in here: libpng leaves by longjmp.
bool EncodePng(PngWriting& writing, int width, int height, const TrackReport& report, int scale,
               const std::vector<DrawnLine>& lines, const std::vector<DrawnLabel>& labels,
               const DrawnSquare& square, std::vector<std::uint8_t>& row, png_color* palette) {
    png_structp png =
        png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &writing, KeepPngError, IgnorePngWarning,
                                  &writing, AllocateForPng, FreeForPng);
    writing.outOfMemory = writing.outOfMemory || png == nullptr;
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &writing, WritePngBytes, FlushPngBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 kPngBitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, static_cast<int>(kPngPalette.size()));
    png_write_info(png, info);
    png_set_packing(png); // one byte a pixel in, four bits a pixel out
    for (int y = 0; y < height && writing.out.error == 0; ++y) {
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
    PngWriting writing{out};
    if (!EncodePng(writing, width, height, report, scale, lines, labels, square, row,
                   palette.data())) {
        // A failed allocation ends the run as every one does, the unfinished
        // picture removed first.
        if (writing.outOfMemory && out.error == 0) {
            std::string left;
            AbandonOutput(out, left);
            StopOutOfMemory("to encode " + Quoted(path) + ": an allocation the PNG library " +
                            "asked for failed" + left);
        }
        problem = out.error != 0 ? WriteProblem(out)
                                 : "cannot encode " + Quoted(path) + ": the PNG library gave up: " +
                                       EscapedText(writing.libraryWords.data());
        AbandonOutput(out, problem);
        return false;
    }
    return FinishOutput(out, problem);
}
