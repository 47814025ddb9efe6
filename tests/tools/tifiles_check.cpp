// SPDX-License-Identifier: GPL-2.0-or-later
// Checks a track file with libtifiles2, the library of the TiLP link
// software, as the calculator's side will see it: exactly one variable, a
// string in the folder "main". Prints the variable's name, size and data, and
// recomputes the checksum from the file's own bytes, because the library only
// warns about a wrong one. Exits 0 when everything holds, 1 otherwise.
//
// usage: tifiles_check FILE

// The library's headers use C's restrict, which C++ spells __restrict.
#define restrict __restrict
#include <tifiles.h>
#undef restrict

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kStringType = 0x0C;

int Fail(const std::string& problem) {
    std::fprintf(stderr, "tifiles_check: %s\n", problem.c_str());
    return 1;
}

std::uint32_t Little(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

// The data block of a one-variable file: four bytes, the size (big-endian),
// the data, then the 16-bit sum of the size and data bytes, low byte first.
int CheckChecksum(const std::vector<std::uint8_t>& bytes, std::uint32_t& dataSize) {
    if (bytes.size() < 88) {
        return Fail("the file is " + std::to_string(bytes.size()) + " bytes, too short");
    }
    const std::uint32_t block = Little(bytes, 60, 4);
    const std::size_t sizeAt = std::size_t{block} + 4;
    if (sizeAt + 2 > bytes.size()) {
        return Fail("the data offset " + std::to_string(block) + " lies beyond the file");
    }
    dataSize = (std::uint32_t{bytes[sizeAt]} << 8) | bytes[sizeAt + 1];
    const std::size_t checksumAt = sizeAt + 2 + dataSize;
    if (checksumAt + 2 != bytes.size()) {
        return Fail("the variable size " + std::to_string(dataSize) + " puts the checksum at " +
                    std::to_string(checksumAt) + ", but the file is " +
                    std::to_string(bytes.size()) + " bytes long");
    }
    std::uint16_t sum = 0;
    for (std::size_t at = sizeAt; at < checksumAt; ++at) {
        sum = static_cast<std::uint16_t>(sum + bytes[at]);
    }
    const std::uint32_t stored = Little(bytes, checksumAt, 2);
    std::printf("checksum: %04X (stored %04X)\n", sum, stored);
    if (sum != stored) {
        return Fail("the stored checksum does not match the file's bytes");
    }
    const std::uint32_t lengthField = Little(bytes, 76, 4);
    if (lengthField != bytes.size()) {
        return Fail("the file-length field says " + std::to_string(lengthField) + ", the file is " +
                    std::to_string(bytes.size()) + " bytes");
    }
    return 0;
}

int CheckWithLibrary(const char* path, std::uint32_t dataSize) {
    CalcModel model = tifiles_file_get_model(path);
    if (model == CALC_NONE) {
        model = CALC_TI89;
    }
    FileContent* content = tifiles_content_create_regular(model);
    if (content == nullptr) {
        return Fail("libtifiles2 could not make room for the file's content");
    }
    int result = 0;
    const int error = tifiles_file_read_regular(path, content);
    if (error != 0) {
        char* message = nullptr;
        tifiles_error_get(error, &message);
        result = Fail(std::string("libtifiles2 cannot read the file: ") +
                      (message != nullptr ? message : std::to_string(error)));
        tifiles_error_free(message);
    } else if (content->num_entries != 1) {
        result =
            Fail("the file holds " + std::to_string(content->num_entries) + " variables, not one");
    } else {
        // The library keeps a variable as the calculator does: its two size
        // bytes in front of the data.
        const VarEntry* entry = content->entries[0];
        const bool sizeInFront = entry->size >= 2 && entry->data[0] == (dataSize >> 8) &&
                                 entry->data[1] == (dataSize & 0xFF);
        std::printf("model: %s\n", tifiles_model_to_string(content->model));
        std::printf("folder: %s\n", entry->folder);
        std::printf("name: %s\n", entry->name);
        std::printf("type: %02X\n", entry->type);
        std::printf("size: %u\n", static_cast<unsigned>(entry->size >= 2 ? entry->size - 2 : 0));
        std::printf("data:");
        for (std::uint32_t i = 2; i < entry->size; ++i) {
            std::printf(" %02X", entry->data[i]);
        }
        std::printf("\n");
        if (entry->type != kStringType) {
            result = Fail("the variable's type is " + std::to_string(entry->type) +
                          ", not a string (12)");
        } else if (std::strcmp(entry->folder, "main") != 0) {
            result = Fail(std::string("the variable is in the folder \"") + entry->folder +
                          "\", not \"main\"");
        } else if (entry->size != dataSize + 2 || !sizeInFront) {
            result = Fail("libtifiles2 gives the variable " + std::to_string(entry->size) +
                          " bytes with its size in front; the size field says " +
                          std::to_string(dataSize));
        }
    }
    tifiles_content_delete_regular(content);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tifiles_check FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        return Fail(std::string("cannot open ") + argv[1]);
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};

    std::uint32_t dataSize = 0;
    if (CheckChecksum(bytes, dataSize) != 0) {
        return 1;
    }
    tifiles_library_init();
    const int result = CheckWithLibrary(argv[1], dataSize);
    tifiles_library_exit();
    return result;
}
