// SPDX-License-Identifier: GPL-2.0-or-later
// Replacement of the global operator new and delete that notes the largest
// block asked for. In a file of its own so that no caller sees malloc and free
// inlined into its new and delete.

#include "tests/picture/allocation_probe.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> largest{0};
}

void ResetLargestAllocation() {
    largest = 0;
}

std::size_t LargestAllocation() {
    return largest;
}

void* operator new(std::size_t size) {
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
