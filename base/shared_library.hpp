// SPDX-License-Identifier: GPL-2.0-or-later
// Libraries that only some runs need, opened when first needed rather than
// loaded at every start: each one loaded costs a start a tenth of a
// millisecond or more, a large part of converting a small picture.
#pragma once

// The library of the shared object name soname (such as "libpng16.so.16"),
// opened once for the run. A library that cannot be opened, or lacks a
// function asked for, ends the run: one line that names what it is for and
// gives the dynamic loader's reason, status 2 (a file not found).
void* OpenLibraryOrStop(const char* soname, const char* purpose);
void* FindInLibraryOrStop(void* library, const char* function, const char* soname,
                          const char* purpose);

// The function of the given name and type in the library.
template <typename Function>
Function FindFunctionOrStop(void* library, const char* function, const char* soname,
                            const char* purpose) {
    return reinterpret_cast<Function>(FindInLibraryOrStop(library, function, soname, purpose));
}
