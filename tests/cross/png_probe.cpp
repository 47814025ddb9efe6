// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the PNG file named on the command line with libpng and prints one line:
// its width, height, colour type, bit depth, row size and an FNV-1a checksum of
// the row bytes as libpng hands them over (no transforms). The same file must
// give the same line on every platform the core is built for.
#include <png.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(png_structp, png_const_charp message) {
    // libpng's error functions must not return; the probe has nothing to undo.
    std::fprintf(stderr, "png_probe: %s\n", message);
    std::exit(1);
}

void warn(png_structp, png_const_charp message) {
    std::fprintf(stderr, "png_probe: warning: %s\n", message);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: png_probe FILE.png\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, warn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        std::fprintf(stderr, "png_probe: out of memory\n");
        return 1;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colour_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    // Interlaced files come out as whole rows too.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_size_t row_bytes = png_get_rowbytes(png, info);

    std::vector<png_byte> pixels(row_bytes * height);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = pixels.data() + y * row_bytes;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);

    std::uint64_t hash = 0xcbf29ce484222325u;
    for (png_byte byte : pixels) {
        hash = (hash ^ byte) * 0x100000001b3u;
    }
    std::printf("%" PRIu32 "x%" PRIu32 " colour-type %d depth %d row %zu fnv1a %016" PRIx64 "\n",
                width, height, colour_type, bit_depth, static_cast<std::size_t>(row_bytes), hash);
    return 0;
}
