// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the picture header check and the loader, on any bytes.
//
// CheckPicture must never crash or end the run; a picture it accepts must load
// without a failure, onto a surface no larger than the file's pixel data
// justifies, holding only MarkColour and ClearColour.

#include "base/bytefile.hpp"
#include "picture/picture.hpp"
#include "surface/surface.hpp"
#include "surface/window_script.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The densest pixel data is one bit a pixel and the surface stores two pixels
// a byte, so a row of the surface takes at most four times the bytes of a
// stored row: the surface never needs more than four bytes a file byte.
constexpr std::size_t kSurfaceBytesPerFileByte = 4;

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

void CheckAcceptedFormat(const PictureFormat& format, std::size_t fileSize) {
    if (format.width < 8 || format.width > 32767 || format.height < 8 || format.height > 32767) {
        Fail("an accepted picture has a size outside 8 to 32767");
    }
    if (format.coloursInUse < 1 || format.coloursInUse > 3) {
        Fail("an accepted picture counts no colours or more than three");
    }
    const std::size_t surfaceBytes =
        (static_cast<std::size_t>(format.width) + 1) / 2 * static_cast<std::size_t>(format.height);
    if (surfaceBytes > kSurfaceBytesPerFileByte * fileSize) {
        Fail("an accepted picture needs a surface larger than its pixel data justifies");
    }
}

// Every pixel MarkColour or ClearColour, the bottom-left one MarkColour, and
// ClearColour present exactly when the picture uses more than one colour.
void CheckSurface(const PictureFormat& format) {
    bool anyClear = false;
    for (std::int32_t y = 0; y < format.height; ++y) {
        for (std::int32_t x = 0; x < format.width; ++x) {
            const std::uint8_t colour = GetPixel(x, y);
            if (colour != MarkColour && colour != ClearColour) {
                Fail("the surface holds a colour other than MarkColour and ClearColour");
            }
            anyClear = anyClear || colour == ClearColour;
        }
    }
    if (GetPixel(0, format.height - 1) != MarkColour) {
        Fail("the bottom-left pixel is not MarkColour");
    }
    if (anyClear != (format.coloursInUse > 1)) {
        Fail("the cleared pixels do not match the colours counted by the check");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = FileHolding(data, size);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    ByteFile picture;
    if (OpenForReading(picture, path).code != 0) {
        Fail("cannot open the memory file");
    }
    PictureFormat format;
    std::string problem;
    if (!ReadPictureFormat(picture, format, problem)) {
        if (problem.empty()) {
            Fail("a refused picture comes without a reason");
        }
        CloseFile(picture);
        close(fd);
        return 0;
    }
    CheckAcceptedFormat(format, size);

    // The headless window records every window it opens, for tests; a fresh
    // record each time keeps millions of inputs from piling up there.
    ScriptWindowEvents({});
    InitGraph(format.width, format.height, "fuzz");
    std::int32_t width = 0;
    std::int32_t height = 0;
    LoadPicture(picture, format, width, height);
    if (width != format.width || height != format.height) {
        Fail("LoadPicture gives another size than the check found");
    }
    CheckSurface(format);
    CloseGraph();
    close(fd);
    return 0;
}
