// SPDX-License-Identifier: GPL-2.0-or-later
// A shared object under the name of a library the programs open when they
// need it, with none of its functions: a broken installation, for the runs
// that must say so.

extern "C" int vt_library_stand_in() {
    return 0;
}
