// SPDX-License-Identifier: GPL-2.0-or-later
// libticonv's own conversions between Unicode and the TI-89's codes: what the
// calculator's character set tables are made from and checked against.
#pragma once

#include "base/calculator_text.hpp"

#include <optional>
#include <string>
#include <string_view>

// The codes libticonv converts one character into (as UTF-16: one unit, or a
// surrogate pair above U+FFFF); nullopt when it gives nothing.
std::optional<std::string> TiconvCodesOfCharacter(char32_t character);
// libticonv's reading of TI-89 codes as UTF-8, up to the first code 0 as its C
// strings go; nullopt when either of its two steps gives nothing.
std::optional<std::string> TiconvUtf8OfCodes(std::string_view codes);
