// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the picture check and the loader, on any bytes: BMP files of
// every depth, uncompressed or run-length encoded, and PNG files.
//
// The check must never crash or end the run, and reads an uncompressed BMP's
// size only as far as its pixel data justifies it; a picture it accepts must
// load without a failure, widened to whole bytes, onto a surface holding only
// MarkColour and ClearColour.

#include "base/bytefile.hpp"
#include "base/failure.hpp"
#include "conversion/run.hpp"
#include "picture/picture.hpp"
#include "surface/cell_bits.hpp"
#include "surface/surface.hpp"
#include "window/window_script.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The densest uncompressed pixel data is one bit a pixel, at least
// (width + 7) / 8 bytes a row, and the surface stores the row widened to whole
// bytes, eight pixels a byte: (width + 7) / 8 bytes. So the surface of an
// uncompressed BMP never needs more than a byte a file byte.
constexpr std::size_t kSurfaceBytesPerFileByte = 1;

// Compressed pixel data (run-length codes, deflate) justifies any size the
// check accepts: a few bytes may say "the rest is index 0". Such pictures are
// checked as far as their header, and scanned and loaded only up to this
// surface, so that each input runs in a moment. It still holds both extremes
// of the accepted sizes: the tallest picture at the narrowest width (32767
// rows of 8 pixels, 32 KiB) and sixteen rows of the widest.
constexpr std::size_t kLargestLoadedSurface = 64u << 10;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_picture: %s\n", what);
    std::abort();
}

// The input as a file the program can open by name: a memory file, so that
// no input touches the disk.
int FileHolding(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0) {
        Fail("memfd_create failed");
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            Fail("cannot write the input to the memory file");
        }
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

bool IsUncompressedBmp(const PictureFormat& format) {
    return format.kind == PictureKind::Bmp && format.bmp.compression != 1 &&
           format.bmp.compression != 2;
}

std::size_t SurfaceBytes(const PictureFormat& format) {
    return static_cast<std::size_t>(CellBytesFor(format.trackWidth)) *
           static_cast<std::size_t>(format.height);
}

void CheckAcceptedHeader(const PictureFormat& format, std::size_t fileSize) {
    if (format.width < 8 || format.width > 32760 || format.height < 8 || format.height > 32767) {
        Fail("an accepted picture has a size outside 8 to 32760 by 32767");
    }
    if (format.trackWidth % 8 != 0 || format.trackWidth < format.width ||
        format.trackWidth > format.width + 7) {
        Fail("an accepted picture is not widened to the next whole byte");
    }
    if (IsUncompressedBmp(format) && SurfaceBytes(format) > kSurfaceBytesPerFileByte * fileSize) {
        Fail("an uncompressed picture needs a surface larger than its pixel data justifies");
    }
}

// Every pixel MarkColour or ClearColour, the bottom-left one and the widened
// columns MarkColour, and ClearColour present exactly when the picture uses
// more than one colour.
void CheckSurface(const Surface& surface, const PictureFormat& format) {
    bool anyClear = false;
    for (std::int32_t y = 0; y < format.height; ++y) {
        for (std::int32_t x = 0; x < format.trackWidth; ++x) {
            const std::uint8_t colour = GetPixel(surface, x, y);
            if (colour != MarkColour && colour != ClearColour) {
                Fail("the surface holds a colour other than MarkColour and ClearColour");
            }
            if (x >= format.width && colour != MarkColour) {
                Fail("a widened column is not MarkColour");
            }
            anyClear = anyClear || colour == ClearColour;
        }
    }
    if (GetPixel(surface, 0, format.height - 1) != MarkColour) {
        Fail("the bottom-left pixel is not MarkColour");
    }
    if (anyClear != (format.coloursInUse > 1)) {
        Fail("the cleared pixels do not match the colours counted by the check");
    }
}

void Refused(const std::string& problem, ByteFile& picture, int fd) {
    if (problem.empty()) {
        Fail("a refused picture comes without a reason");
    }
    if (problem.find('\n') != std::string::npos) {
        Fail("a refusal is more than one line");
    }
    CloseFile(picture);
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = FileHolding(data, size);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    // A run for each input, as the page makes one for each picture: nothing
    // of one input is left for the next.
    Run run;
    ByteFile& picture = run.conversion.picture;
    if (OpenForReading(picture, path).code != 0) {
        Fail("cannot open the memory file");
    }
    PictureFormat format;
    std::string problem;
    if (!ReadPictureHeader(picture, format, problem)) {
        Refused(problem, picture, fd);
        return 0;
    }
    CheckAcceptedHeader(format, size);
    if (SurfaceBytes(format) > kLargestLoadedSurface) {
        CloseFile(picture);
        close(fd);
        return 0;
    }
    if (!ScanPicture(run.console, picture, format, problem)) {
        Refused(problem, picture, fd);
        return 0;
    }
    if (format.coloursInUse < 1 || format.coloursInUse > 3) {
        Fail("an accepted picture counts no colours or more than three");
    }

    ScriptWindowEvents(run.window, {});
    InitGraph(run.surface, run.window, run.console, format.trackWidth, format.height, "fuzz");
    std::int32_t width = 0;
    std::int32_t height = 0;
    try {
        LoadPicture(run.surface, run.console, picture, format, width, height);
    } catch (const RunEnded& ended) {
        // Knowing the bottom-left pixel, the load may find a run too long for
        // a track sooner than the check after it would; nothing else refuses.
        if (ended.line.find("has a run of at least ") == std::string::npos) {
            Fail(("LoadPicture refuses what the check took: " + ended.line).c_str());
        }
        CloseFile(picture);
        CloseGraph(run.surface);
        close(fd);
        return 0;
    }
    if (width != format.trackWidth || height != format.height) {
        Fail("LoadPicture gives another size than the check found");
    }
    CheckSurface(run.surface, format);
    CloseGraph(run.surface);
    close(fd);
    return 0;
}
