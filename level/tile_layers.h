// tile_layers.h - the level's tile layers, listed once.
//
// Whoever goes through a level's tile layers loops over one of the two orders
// below instead of naming the members: the level file's reader, writer and
// length, its load messages, the row form and the level report in file order;
// the map writers and readers in map order. A layer added to the table is
// read, written, named and converted everywhere; how it is drawn and edited is
// its edit mode's (frame/editor_state.h).
//
// Nothing here fails or allocates: the table and both orders are built and
// checked by the compiler.
#pragma once

#include "level/level.h"

#include <array>
#include <iterator>

struct TileLayerKind {
    const char* name;         // in messages and reports, and the map layer's name
    TileLayer Level::*member; // the level's cells of this layer
    int fileOrder;            // place in the level file, 0 first
    int mapOrder;             // place among a map's layers, 0 the bottom one (layer id 1)
};

constexpr int TILE_LAYER_COUNT = 2;

inline constexpr TileLayerKind TILE_LAYERS[] = {
    {"foreground", &Level::foreground, 0, 1},
    {"background", &Level::background, 1, 0},
};
static_assert(std::size(TILE_LAYERS) == TILE_LAYER_COUNT, "TILE_LAYER_COUNT is the table's size");

using TileLayerOrder = std::array<const TileLayerKind*, TILE_LAYER_COUNT>;

// Whether every place 0 to TILE_LAYER_COUNT - 1 of an order is claimed by
// exactly one row. (Counted in whole numbers: some compilers will not compare
// a table row's address with null in a constant expression when sanitizing.)
constexpr bool isWholeOrder(int TileLayerKind::*order) {
    int claims[TILE_LAYER_COUNT] = {};
    for (const TileLayerKind& layer : TILE_LAYERS) {
        const int at = layer.*order;
        if (at < 0 || at >= TILE_LAYER_COUNT || claims[at]++ != 0) return false;
    }
    return true;
}
static_assert(isWholeOrder(&TileLayerKind::fileOrder),
              "every tile layer has its own place in the level file, 0 to TILE_LAYER_COUNT - 1");
static_assert(isWholeOrder(&TileLayerKind::mapOrder),
              "every tile layer has its own place in a map, 0 to TILE_LAYER_COUNT - 1");

// The table's rows sorted by one of the orders (whole, as checked above).
constexpr TileLayerOrder tileLayersBy(int TileLayerKind::*order) {
    TileLayerOrder sorted{};
    for (const TileLayerKind& layer : TILE_LAYERS)
        sorted[layer.*order] = &layer;
    return sorted;
}

inline constexpr TileLayerOrder TILE_LAYERS_IN_FILE_ORDER = tileLayersBy(&TileLayerKind::fileOrder);
inline constexpr TileLayerOrder TILE_LAYERS_IN_MAP_ORDER = tileLayersBy(&TileLayerKind::mapOrder);
