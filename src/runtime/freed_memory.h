#pragma once

// Memory that a job frees goes back to the system: the program lives in the tray all day. Every
// export, frame and preview makes and frees pictures of megabytes each, on many threads, and
// glibc's allocator would keep most of it. Once a large block is freed it raises the size from
// which blocks are mapped for themselves (up to 32 MiB) and the free space an arena may keep at its
// top (up to 64 MiB), so later pictures are carved out of its per-thread arenas and stay resident
// when freed; and each job leaves free holes in the arenas its threads used. Measured with
// bench/export_memory_bench.cpp (docs/DEVELOPMENT.md): the fixed thresholds alone, or the trim
// alone, still left 5-20 MiB more at rest after every job; both together about 1 MiB.

namespace kovane::runtime {

// At start-up: blocks from 128 KiB up are mapped for themselves and unmapped when freed, and an
// arena gives back free space beyond that at its top, however large the blocks freed before.
void keep_allocator_thresholds_fixed();

// When a job has ended: every arena hands back the whole free pages it still holds (a few ms).
void return_freed_memory();

}  // namespace kovane::runtime
