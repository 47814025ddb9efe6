// SPDX-License-Identifier: GPL-2.0-or-later
// The surface's store on Linux: a mapping of its own.
//
// Page faults are most of the time a large picture takes to load (each costs
// microseconds, and an 8000 x 8000 picture has 1,954 pages of store), and the
// load writes every page anyway. So the store's whole 2 MiB stretches ask for
// transparent huge pages, one fault each, and all its pages are taken at once.
// Where the system does neither, the pages come as they are first written;
// either way the store holds no more memory than its size.

#include "surface/store.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::uintptr_t kHugePageBytes = 2 * 1024 * 1024;

std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t unit) {
    return (value + unit - 1) / unit * unit;
}

} // namespace

std::uint8_t* TakeCellStore(std::size_t bytes, std::size_t& taken) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t size = RoundUp(bytes > 0 ? bytes : 1, page);
    // Room to start on a huge page's boundary, given back at once.
    const std::uintptr_t slack = size >= kHugePageBytes ? kHugePageBytes : 0;
    void* mapped =
        mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t begin = slack > 0 ? RoundUp(start, kHugePageBytes) : start;
    if (begin > start) {
        munmap(mapped, begin - start);
    }
    if (start + slack > begin) {
        munmap(reinterpret_cast<void*>(begin + size), start + slack - begin);
    }
    auto* cells = reinterpret_cast<std::uint8_t*>(begin);
    const std::uintptr_t huge = size / kHugePageBytes * kHugePageBytes;
    if (huge > 0) {
        madvise(cells, huge, MADV_HUGEPAGE);
    }
    madvise(cells, size, MADV_POPULATE_WRITE);
    taken = size;
    return cells;
}

void GiveBackCellStore(std::uint8_t* cells, std::size_t taken) {
    munmap(cells, taken);
}
