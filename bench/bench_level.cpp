// Benchmark levels: random tile numbers with the spread of a real level (mostly
// one- and two-digit numbers, a few negatives) and every marker slot in use.
#include "bench/bench_level.h"

#include "level/tile_layers.h"
#include "tests/support/level_records.h"

uint64_t nextRandom(BenchRandom* random) {
    // The step is odd, so the state visits all 2^64 values before repeating, and a seed of 0 works
    // too.
    uint64_t z = (random->state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

uint32_t randomBelow(BenchRandom* random, uint32_t bound) {
    // Scales the upper 32 bits by bound without dividing: the product fits in 64 bits and its high
    // word stays below bound. With bound 41, upper bits 0x80000000 give 20.
    return static_cast<uint32_t>(((nextRandom(random) >> 32) * bound) >> 32);
}

static int32_t randomTile(BenchRandom* random) {
    // A second draw of 0 to 8 maps to -1 to -9.
    if (randomBelow(random, 1000) == 0) return -1 - static_cast<int32_t>(randomBelow(random, 9));
    return static_cast<int32_t>(randomBelow(random, 41));
}

static void fillMarkers(MarkerTable* table, const Level& level, BenchRandom* random) {
    for (int s = 0; s < MARKER_SLOTS; s++) {
        table->x[s] = CELL_SIZE * static_cast<int32_t>(randomBelow(random, level.width));
        table->y[s] = CELL_SIZE * static_cast<int32_t>(randomBelow(random, level.height));
        table->kind[s] = 1 + static_cast<int32_t>(randomBelow(random, 2));
    }
}

Level makeBenchLevel(int32_t width, int32_t height, uint64_t seed) {
    Level level = testLevel(width, height, {}, {}, {}, {7, -1, 12});
    // One generator feeds both layers, then throwers, then garbage, so an added or reordered draw
    // changes everything after it for the same seed.
    BenchRandom random = {seed};
    // Widened before multiplying, so a large level's cell count cannot overflow int32_t.
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (const TileLayerKind* kind : TILE_LAYERS_IN_FILE_ORDER) {
        TileLayer* layer = &(level.*kind->member);
        layer->resize(cells);
        for (int32_t& tile : *layer)
            tile = randomTile(&random);
    }
    fillMarkers(&level.throwers, level, &random);
    fillMarkers(&level.garbage, level, &random);
    return level;
}
