// SPDX-License-Identifier: GPL-2.0-or-later
// A shared object under the calculator character set library's name that has
// none of its functions: a broken installation, for the run that must say so.

extern "C" int vt_charset_stand_in() {
    return 0;
}
