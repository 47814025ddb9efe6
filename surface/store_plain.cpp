// SPDX-License-Identifier: GPL-2.0-or-later
// The surface's store where the system offers no mapping of the kind Linux
// does (Windows, the web page): plain cleared memory, given back whole.

#include "surface/store.hpp"

#include <cstdlib>

std::uint8_t* TakeCellStore(std::size_t bytes, std::size_t& taken) {
    taken = bytes > 0 ? bytes : 1;
    return static_cast<std::uint8_t*>(std::calloc(taken, 1));
}

void GiveBackCellStore(std::uint8_t* cells, std::size_t) {
    std::free(cells);
}
