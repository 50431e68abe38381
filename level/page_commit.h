// page_commit.h - fresh memory mapped ahead of the bytes that fill it, in one
// call: taking the pages one fault at a time cost more than parsing the
// numbers that fill them. Used by the level reader for its layers and by
// level-convert for a map's text and layers.
//
// commitPages(begin, end)
//   Maps the pages wholly inside [begin, end) of memory the caller owns, for
//   writing. A hint: where the system declines, the pages come one fault at a
//   time as usual. Nothing fails.
//
// COMMIT_STEP_BYTES
//   The step the callers commit ahead by (4 MiB): small enough that what is
//   committed and not yet written stays in the processor's cache, and that a
//   header claiming more than the file holds costs one step at most.
#pragma once

#include <cstddef>

constexpr size_t COMMIT_STEP_BYTES = 4 << 20;

void commitPages(void* begin, void* end);
