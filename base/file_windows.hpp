// SPDX-License-Identifier: GPL-2.0-or-later
// What the rest of the Windows side shares with the file system's: the
// conversions between the programs' UTF-8 and the system's UTF-16, and the
// form of a name that the system's calls take.
#pragma once

#include <string>
#include <string_view>

std::wstring Utf16Of(std::string_view text);
std::string Utf8Of(std::wstring_view wide);

// The name in the \\?\ form, made whole against the current folder, so that
// no path is held to the 260 characters of the plain form; a name given in
// one of the system's own forms (\\?\, \\.\) is taken as it is.
std::wstring SystemPath(const std::string& path);
