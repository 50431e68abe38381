// layer_encoding.h - a tile layer's gids as Tiled writes them, for the tests
// and the fuzzers that check the map readers against maps made here: base64 of
// little-endian 32-bit gids, plain or compressed, and CSV. Every gid's 32 bits
// are written as they are (flip flags included). No failure: any list encodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// compression: "" (none), "zlib", "gzip" or "zstd"; the bytes `after` follow
// the (compressed) gids, for data with something after its stream.
std::string base64LayerText(const std::vector<uint32_t>& gids, const std::string& compression,
                            const std::string& after = "");

// Base64 of any bytes, padded with '='.
std::string base64Text(const std::string& bytes);

// "1,2,3": the gids in decimal, comma-separated, one line.
std::string csvLayerText(const std::vector<uint32_t>& gids);
