// SPDX-License-Identifier: GPL-2.0-or-later
// Builds PNG files for tests with libpng's writer: any colour type, bit depth
// and interlacing, with pixels given by a function of their position; and
// reads and mends the chunks of a built file, to damage it on purpose.
//
//   PngRecipe recipe;
//   recipe.colourType = PNG_COLOR_TYPE_RGB;
//   recipe.pixel = [](std::int32_t x, std::int32_t y) { return x == y ? 0xFFFFFFu : 0u; };
//   std::vector<std::uint8_t> bytes = BuildPng(recipe);
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct PngRecipe {
    std::int32_t width = 16;
    std::int32_t height = 16;
    int colourType = PNG_COLOR_TYPE_GRAY;
    int bitDepth = 8;
    bool interlaced = false;
    // Palette entries as 0xRRGGBB; a palette picture without them gets greys.
    std::vector<std::uint32_t> palette;
    // A tRNS chunk: alpha of the first palette entries, or (grey and RGB) the
    // one sample value that is transparent.
    std::vector<std::uint8_t> paletteAlpha;
    bool transparentValueGiven = false;
    std::uint64_t transparentValue = 0;
    // Ancillary chunks that must change nothing: gAMA, and tEXt entries.
    bool gamma = false;
    std::vector<std::string> texts;
    // The pixel's value as the picture stores it: the index or grey level, or
    // every sample high byte first, one after the other (0xRRGGBB for RGB at 8
    // bits, 0xRRRRGGGGBBBBAAAA for RGBA at 16).
    std::function<std::uint64_t(std::int32_t x, std::int32_t y)> pixel;
};

inline int PngChannels(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

inline void AppendPngBytes(png_structp png, png_bytep data, std::size_t length) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

inline void FlushPngBytes(png_structp) {}

[[noreturn]] inline void ThrowPngFailure(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

// One row as the picture stores it.
inline std::vector<std::uint8_t> PngRowBytes(const PngRecipe& recipe, std::int32_t y) {
    const int bits = PngChannels(recipe.colourType) * recipe.bitDepth;
    std::vector<std::uint8_t> row(
        (static_cast<std::size_t>(recipe.width) * static_cast<std::size_t>(bits) + 7) / 8, 0);
    for (std::int32_t x = 0; x < recipe.width; ++x) {
        const std::uint64_t value = recipe.pixel ? recipe.pixel(x, y) : 0;
        const std::size_t firstBit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
        if (bits < 8) {
            const std::size_t shift = 8 - static_cast<std::size_t>(bits) - firstBit % 8;
            row[firstBit / 8] = static_cast<std::uint8_t>(row[firstBit / 8] |
                                                          ((value & ((1u << bits) - 1)) << shift));
            continue;
        }
        const int bytes = bits / 8;
        for (int b = 0; b < bytes; ++b) {
            row[firstBit / 8 + static_cast<std::size_t>(b)] =
                static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - b)));
        }
    }
    return row;
}

inline std::vector<std::uint8_t> BuildPng(const PngRecipe& recipe) {
    std::vector<std::uint8_t> out;
    std::string failure;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, ThrowPngFailure, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        throw std::runtime_error("BuildPng: libpng did not start");
    }
    std::vector<std::vector<std::uint8_t>> rows;
    for (std::int32_t y = 0; y < recipe.height; ++y) {
        rows.push_back(PngRowBytes(recipe, y));
    }
    std::vector<png_bytep> rowPointers;
    for (std::vector<std::uint8_t>& row : rows) {
        rowPointers.push_back(row.data());
    }
    std::vector<png_color> palette;
    const std::size_t entries =
        recipe.palette.empty() ? std::size_t{1} << recipe.bitDepth : recipe.palette.size();
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint32_t grey =
            static_cast<std::uint32_t>(i * 255 / (entries - 1 + (entries == 1)));
        const std::uint32_t c =
            i < recipe.palette.size() ? recipe.palette[i] : grey << 16 | grey << 8 | grey;
        palette.push_back(png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                                    static_cast<png_byte>(c)});
    }
    std::vector<png_text> texts;
    for (const std::string& text : recipe.texts) {
        png_text entry{};
        entry.compression = PNG_TEXT_COMPRESSION_NONE;
        entry.key = const_cast<char*>("Comment");
        entry.text = const_cast<char*>(text.c_str());
        texts.push_back(entry);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("BuildPng: " + failure);
    }
    png_set_write_fn(png, &out, AppendPngBytes, FlushPngBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(recipe.width),
                 static_cast<png_uint_32>(recipe.height), recipe.bitDepth, recipe.colourType,
                 recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (recipe.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (!recipe.paletteAlpha.empty()) {
        png_set_tRNS(png, info, recipe.paletteAlpha.data(),
                     static_cast<int>(recipe.paletteAlpha.size()), nullptr);
    }
    if (recipe.transparentValueGiven) {
        png_color_16 value{};
        const std::uint64_t v = recipe.transparentValue;
        const std::uint64_t sampleMask = (std::uint64_t{1} << recipe.bitDepth) - 1;
        value.gray = static_cast<png_uint_16>(v & sampleMask);
        value.red = static_cast<png_uint_16>((v >> (2 * recipe.bitDepth)) & sampleMask);
        value.green = static_cast<png_uint_16>((v >> recipe.bitDepth) & sampleMask);
        value.blue = static_cast<png_uint_16>(v & sampleMask);
        png_set_tRNS(png, info, nullptr, 0, &value);
    }
    if (recipe.gamma) {
        png_set_gAMA_fixed(png, info, 45455);
    }
    if (!texts.empty()) {
        png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    }
    png_set_rows(png, info, rowPointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- Chunks ----

struct PngChunk {
    std::size_t at = 0; // offset of the chunk's length field
    std::uint32_t length = 0;
    std::string type;
};

inline std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes.at(at)} << 24 | std::uint32_t{bytes.at(at + 1)} << 16 |
           std::uint32_t{bytes.at(at + 2)} << 8 | std::uint32_t{bytes.at(at + 3)};
}

inline void SetBigEndian32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// The chunks of a whole file, behind the 8-byte signature.
inline std::vector<PngChunk> PngChunks(const std::vector<std::uint8_t>& bytes) {
    std::vector<PngChunk> chunks;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        PngChunk chunk;
        chunk.at = at;
        chunk.length = BigEndian32(bytes, at);
        chunk.type.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        chunks.push_back(chunk);
        at += 12 + chunk.length;
    }
    return chunks;
}

inline PngChunk FindPngChunk(const std::vector<std::uint8_t>& bytes, const std::string& type) {
    for (const PngChunk& chunk : PngChunks(bytes)) {
        if (chunk.type == type) {
            return chunk;
        }
    }
    throw std::runtime_error("FindPngChunk: no " + type + " chunk");
}

// The CRC-32 of the PNG standard (and of zlib), bit by bit.
inline std::uint32_t PngCrc(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Writes the CRC that the chunk's type and data now call for.
inline void MendPngCrc(std::vector<std::uint8_t>& bytes, const PngChunk& chunk) {
    const std::size_t dataEnd = chunk.at + 8 + chunk.length;
    SetBigEndian32(bytes, dataEnd, PngCrc(bytes.data() + chunk.at + 4, 4 + chunk.length));
}

// The file with a chunk of this type and data put in front of the chunk `before`.
inline std::vector<std::uint8_t> WithPngChunk(const std::vector<std::uint8_t>& bytes,
                                              const std::string& before, const std::string& type,
                                              const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> chunk(12 + data.size(), 0);
    SetBigEndian32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::memcpy(chunk.data() + 4, type.data(), 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    SetBigEndian32(chunk, 8 + data.size(), PngCrc(chunk.data() + 4, 4 + data.size()));
    std::vector<std::uint8_t> out = bytes;
    const std::size_t at = FindPngChunk(bytes, before).at;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    return out;
}
