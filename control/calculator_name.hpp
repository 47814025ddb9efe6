// SPDX-License-Identifier: GPL-2.0-or-later
// The track's name is also its calculator variable's name, byte for byte:
// what the calculator could not type, and the name to answer instead.
#pragma once

#include <string>
#include <string_view>

// When the calculator could not type the track's name, a note that says why
// and what to answer instead; empty for a name it can type.
std::string CalculatorNameNote(std::string_view trackName);
