#include "platform/Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace dravik::Memory {

namespace {
constexpr std::size_t kWorthIt = std::size_t{1} << 20;
}  // namespace

void populate(char* data, std::size_t size) {
    if (size < kWorthIt) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    if (end <= begin) return;
    // Large pages as well where the system grants them on request: a first
    // touch per small page from user space is what costs most on virtual
    // machines, even after the kernel has mapped it.
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

void prepareHeap(std::size_t bytes) {
    // Below the largest threshold the allocator takes: blocks of this size
    // come from the heap itself, not from mappings of their own.
    constexpr std::size_t kPiece = std::size_t{16} << 20;
    static std::mutex mutex;
    static std::size_t prepared = 0;
    std::lock_guard lock(mutex);
    if (bytes < kWorthIt || bytes <= prepared) return;
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * kPiece));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<std::size_t>(bytes * 2, std::size_t{1} << 30)));
    std::vector<char*> pieces;
    for (std::size_t grown = 0; grown < bytes;) {
        const std::size_t size = std::min(kPiece, bytes - grown);
        char* piece = static_cast<char*>(std::malloc(size));
        if (piece == nullptr) break;
        populate(piece, size);
        pieces.push_back(piece);
        grown += size;
    }
    // Freed last first, they join the top of the heap again as one room.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) std::free(*it);
    prepared = bytes;
}

}  // namespace dravik::Memory
