#pragma once

// Mapping memory in ahead of use. On virtual machines the first touch of
// each page costs far more than writing it: a large read or decode that
// faults its memory in a page at a time spends most of its time there.
//
// Threads: any.

#include <cstddef>

namespace dravik::Memory {

// Maps in the pages of `size` bytes at `data` in one call, in large pages
// where the system grants them on request. Only a hint: a refusal leaves
// the faults to come. Does nothing below 1 MiB.
void populate(char* data, std::size_t size);

// Makes the heap hold at least `bytes` of free memory already mapped in,
// for a decode about to make many small allocations, and keeps what a
// decode frees for the next one instead of handing it back to the system.
// Does nothing when an earlier call prepared as much. For a process with
// one thread that allocates (the "mcp" mode): the room is in the main
// heap, where that thread's allocations are served.
void prepareHeap(std::size_t bytes);

}  // namespace dravik::Memory
