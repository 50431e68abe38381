// layer_data.h - the cells of a map's tile layer from the text Tiled writes
// them as: CSV, or base64 of little-endian 32-bit gids, uncompressed or
// compressed with zlib, gzip or zstd.
//
// Each function fills *gids with exactly `cells` gids (row by row from the top,
// each gid's 32 bits in the layer's element type, flip flags included) and
// returns 0, or returns 1 with *reason set when the data does not hold exactly
// that many. The memory they take is bounded by the data's own length:
// CSV and plain base64 are checked to be long enough before anything is
// allocated, and compressed data is inflated into a buffer of exactly
// cells * 4 bytes only when its format's largest ratio (deflate's, zstd's) lets
// data of its length reach that size, and never past it.
#pragma once

#include "level/level.h"

#include <cstdint>
#include <string>

// Room for exactly `cells` gids, left as it is (a layer's element type does
// not zero what it grows by): for a decoder that writes every cell or refuses
// the layer, where a pass of zeros first would be wasted.
void roomForCells(TileLayer* gids, uint64_t cells);

// The layer's text as its encoding and compression attributes name them: "csv"
// (no compression) or "base64" (compression "", "zlib", "gzip" or "zstd"); any other
// pair is refused with a reason that names it.
int decodeLayerData(const char* text, size_t length, const std::string& encoding,
                    const std::string& compression, uint64_t cells, TileLayer* gids,
                    std::string* reason);

int decodeCsvGids(const char* text, size_t length, uint64_t cells, TileLayer* gids,
                  std::string* reason);

// compression: "" (none), "zlib", "gzip" or "zstd".
int decodeBase64Gids(const char* text, size_t length, const std::string& compression,
                     uint64_t cells, TileLayer* gids, std::string* reason);
