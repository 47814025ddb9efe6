// SPDX-License-Identifier: GPL-2.0-or-later
// The largest single allocation since the last reset, kept by a replacement of
// the global operator new, so a test can tell that code allocated nothing large.
#pragma once

#include <cstddef>

void ResetLargestAllocation();
std::size_t LargestAllocation();
