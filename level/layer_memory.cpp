// The memory of a layer being read: reserved ahead, mapped a step at a time.
#include "level/internal/layer_memory.h"

#include "level/page_commit.h"

#include <algorithm>
#include <stdexcept>

namespace {

// A layer's pages are mapped ahead of its numbers in steps of this many
// elements, so a header that claims more cells than the file holds costs at
// most one step beyond what was read.
constexpr size_t COMMIT_STEP = COMMIT_STEP_BYTES / sizeof(int32_t);

// Address space for a layer of capacity elements, reserved without touching it.
// Huge pages are not asked for: they made the first load in a fresh process (a
// user's launch) slower, and won only when loads followed each other.
void reserveRoom(TileLayer* layer, size_t capacity) {
    layer->reserve(capacity);
}

// Maps the pages of elements [from, to) of the layer's reserved room.
void commitRoom(TileLayer* layer, size_t from, size_t to) {
    commitPages(layer->data() + from, layer->data() + to);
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
