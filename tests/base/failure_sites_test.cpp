// SPDX-License-Identifier: GPL-2.0-or-later
// The registry of failure sites: every location the failure message can give
// is named there, once, with a number of its own, and nowhere else is a
// location made.

#include "base/failure_sites.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadSource(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Shown(Location where) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(where >> 16),
                  static_cast<unsigned>(where & 0xFFFF));
    return text;
}

// The names the registry declares as sites.
std::vector<std::string> DeclaredSites(const std::string& registry) {
    const std::regex declaration(R"(constexpr Location (k\w+Site) =)");
    std::vector<std::string> names;
    for (auto match = std::sregex_iterator(registry.begin(), registry.end(), declaration);
         match != std::sregex_iterator(); ++match) {
        names.push_back((*match)[1]);
    }
    return names;
}

TEST(FailureSites, NoTwoShareANumber) {
    std::map<Location, int> uses;
    for (const Location where : kEveryFailureSite) {
        ++uses[where];
    }
    for (const auto& [where, count] : uses) {
        EXPECT_EQ(count, 1) << Shown(where) << " is given to " << count << " sites";
    }
    EXPECT_EQ(uses.size(), std::size(kEveryFailureSite));
}

// With every number once, a list as long as the declarations holds each of them.
TEST(FailureSites, TheListHoldsEverySiteTheRegistryDeclares) {
    const std::string registry = ReadSource(VT_SOURCE_DIR "/base/failure_sites.hpp");
    const std::vector<std::string> declared = DeclaredSites(registry);
    ASSERT_FALSE(declared.empty()) << "no site declared: the pattern no longer matches";
    EXPECT_EQ(declared.size(), std::size(kEveryFailureSite));
    const std::string list = registry.substr(registry.find("kEveryFailureSite[]"));
    for (const std::string& name : declared) {
        EXPECT_TRUE(std::regex_search(list, std::regex("\\b" + name + "\\b")))
            << name << " is missing from kEveryFailureSite";
    }
}

// A location made anywhere but in the registry, with At() or as a constant of
// its own, would escape both tests above.
TEST(FailureSites, NoLocationIsMadeOutsideTheRegistry) {
    const std::regex made(R"(\bAt\s*\(\s*(k\w+Sites\b|0x)|constexpr\s+Location\b)");
    std::vector<std::string> makers;
    std::size_t files = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(VT_SOURCE_DIR))) {
        const std::filesystem::path& path = entry.path();
        const std::string relative =
            std::filesystem::relative(path, std::filesystem::path(VT_SOURCE_DIR)).string();
        const bool source = path.extension() == ".cpp" || path.extension() == ".hpp";
        const bool outsideTheCode = relative.rfind("tests/", 0) == 0 ||
                                    relative.rfind("build", 0) == 0 || relative.rfind(".", 0) == 0;
        if (!entry.is_regular_file() || !source || outsideTheCode) {
            continue;
        }
        ++files;
        if (relative == "base/failure_sites.hpp" || relative == "base/failure.hpp") {
            continue;
        }
        if (std::regex_search(ReadSource(path), made)) {
            makers.push_back(relative);
        }
    }
    EXPECT_GT(files, 50u) << "the program's sources were not found under " VT_SOURCE_DIR;
    EXPECT_TRUE(makers.empty()) << "locations made outside base/failure_sites.hpp in: "
                                << testing::PrintToString(makers);
}

} // namespace
