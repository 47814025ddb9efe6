// SPDX-License-Identifier: GPL-2.0-or-later
// The X display a test program's windows go to. Under ctest, a test that
// reaches a display is handed one server of the build's display pool (the
// resource x_display, see tests/CMakeLists.txt): this names that server in
// DISPLAY, for the test and every program it starts. Run by hand, a test
// program keeps the DISPLAY it was given.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// Call it before anything reads DISPLAY. A server the pool lacks ends the
// program with a line that says so: it would otherwise fail as if no display
// had been given.
inline void UseTheDisplayPool() {
    const char* pool = std::getenv("VT_DISPLAY_POOL");
    // ctest's allocation, such as "id:3,slots:1".
    const char* allocation = std::getenv("CTEST_RESOURCE_GROUP_0_X_DISPLAY");
    if (pool == nullptr || allocation == nullptr) {
        return;
    }
    const std::string text = allocation;
    const std::size_t idAt = text.find("id:");
    const std::string id =
        idAt == std::string::npos ? "" : text.substr(idAt + 3, text.find(',', idAt) - idAt - 3);
    std::ifstream file(std::string(pool) + "/" + id);
    std::string display;
    if (id.empty() || !std::getline(file, display) || display.empty()) {
        std::fprintf(stderr,
                     "the display pool in %s has no server for \"%s\": its fixture's test "
                     "(DisplayPool.Start) starts them\n",
                     pool, allocation);
        std::exit(1);
    }
    setenv("DISPLAY", display.c_str(), 1);
}
