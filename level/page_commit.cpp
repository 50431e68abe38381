// Fresh pages mapped in one call.
#include "level/page_commit.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

// Shrinks the range inward to whole pages and faults them in with one madvise, its result ignored;
// without MADV_POPULATE_WRITE it does nothing.
void commitPages(void* begin, void* end) {
#if defined(MADV_POPULATE_WRITE)
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
    // With 4096-byte pages, 100 to 200 gives from 4096 and to 0, whose unsigned difference would
    // wrap.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)begin, (void)end;
#endif
}
