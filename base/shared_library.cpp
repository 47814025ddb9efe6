// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a library when a run first needs it.

#include "base/shared_library.hpp"

#include "base/failure.hpp"
#include "base/run_exit.hpp"

#include <dlfcn.h>
#include <string>

namespace {

[[noreturn]] void StopWithoutLibrary(const char* soname, const char* purpose) {
    const char* reason = dlerror();
    ReportLine(std::string("cannot load ") + purpose + " (" + soname +
               "): " + (reason != nullptr ? reason : "unknown error"));
    EndRun(kStatusFileNotFound);
}

} // namespace

void* OpenLibraryOrStop(const char* soname, const char* purpose) {
    // A second open of the same library gives the same handle.
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        StopWithoutLibrary(soname, purpose);
    }
    return library;
}

void* FindInLibraryOrStop(void* library, const char* function, const char* soname,
                          const char* purpose) {
    void* address = dlsym(library, function);
    if (address == nullptr) {
        StopWithoutLibrary(soname, purpose);
    }
    return address;
}
