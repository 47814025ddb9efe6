// SPDX-License-Identifier: GPL-2.0-or-later
// Where the surface keeps its cells: one implementation a platform, chosen at
// link time (store_mmap.cpp: a mapping of its own on Linux; store_plain.cpp:
// plain allocation elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>

// A cleared store of at least bytes bytes; taken says how many the store
// holds, to give back. nullptr when the memory cannot be had.
std::uint8_t* TakeCellStore(std::size_t bytes, std::size_t& taken);
void GiveBackCellStore(std::uint8_t* cells, std::size_t taken);
