// The memory of a layer being read: reserved ahead, mapped a step at a time.
#include "level/internal/layer_memory.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A layer's pages are mapped ahead of its numbers in steps of this many
// elements (4 MiB), so a header that claims more cells than the file holds
// costs at most one step beyond what was read.
constexpr size_t COMMIT_STEP = 1 << 20;

// Address space for a layer of capacity elements, reserved without touching it.
// Huge pages are not asked for: they made the first load in a fresh process (a
// user's launch) slower, and won only when loads followed each other.
void reserveRoom(TileLayer* layer, size_t capacity) {
    layer->reserve(capacity);
}

// Maps the pages of elements [from, to) of the layer's reserved room in one
// call: taking them one fault at a time cost more than parsing the numbers
// that fill them. A hint: when the system declines, the pages come one fault at
// a time as usual.
void commitRoom(TileLayer* layer, size_t from, size_t to) {
#if defined(MADV_POPULATE_WRITE)
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t base = reinterpret_cast<uintptr_t>(layer->data());
    const uintptr_t begin = (base + from * sizeof(int32_t) + page - 1) & ~(page - 1);
    const uintptr_t end = (base + to * sizeof(int32_t)) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)layer, (void)from, (void)to;
#endif
}

} // namespace

int growLayerRoom(TileLayer* layer, size_t need, size_t cells, size_t likelyCells,
                  size_t* committed) {
    if (need > layer->capacity()) {
        const size_t grown =
            layer->capacity() == 0 ? std::max(likelyCells, COMMIT_STEP) : 2 * layer->capacity();
        try {
            reserveRoom(layer, std::min(cells, std::max(need, grown)));
        } catch (const std::exception&) { // bad_alloc, or length_error past max_size
            return 1;
        }
        // What the old room held was copied, so those pages are mapped.
        *committed = layer->size();
    }
    const size_t upTo = std::min(layer->capacity(), need + COMMIT_STEP);
    commitRoom(layer, *committed, upTo);
    *committed = upTo;
    return 0;
}
