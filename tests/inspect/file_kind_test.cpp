// SPDX-License-Identifier: GPL-2.0-or-later
// vt_inspect given a file that is no track at all: one line that says what the
// file is and what to do, the status of an unsound track, and no report.

#include "tests/support/bmp_builder.hpp"
#include "tests/support/png_builder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct Ran {
    int status = -1;
    std::string output; // standard output and error together
};

Ran Inspect(const std::string& path) {
    Ran ran;
    FILE* program = popen(("'" VT_INSPECT_PATH "' '" + path + "' 2>&1").c_str(), "r");
    if (program == nullptr) {
        return ran;
    }
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, program)) > 0) {
        ran.output.append(chunk, n);
    }
    const int status = pclose(program);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

std::string WriteTemporary(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(NotATrack, IsSaidToBeWhatItIs) {
    std::vector<std::uint8_t> random(200);
    std::uint32_t seed = 12345;
    for (std::uint8_t& byte : random) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    random[0] = 'x'; // whatever else it holds, not a link file's beginning
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string line;
    } cases[] = {
        {"kidney.png", BuildPng(PngRecipe{}),
         "is a PNG picture, not a track file: make a track from it with vt_conv or vt_build"},
        {"kidney.bmp", BuildBmp(BmpRecipe{}),
         "is a BMP picture, not a track file: make a track from it with vt_conv or vt_build"},
        {"empty.89s", {}, "is empty, not a track file"},
        {"noise.89s", random,
         "is not a track file: it does not begin as a TI link file does (\"**TI92**\")"},
    };
    for (const auto& c : cases) {
        const std::string path = WriteTemporary(c.name, c.bytes);
        const Ran ran = Inspect(path);
        EXPECT_EQ(ran.status, 1) << c.name << ": " << ran.output;
        EXPECT_EQ(ran.output, "vt_inspect: \"" + path + "\" " + c.line + "\n") << c.name;
    }
}

} // namespace
