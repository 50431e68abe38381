// layer_data.h - the cells of a map's tile layer from the text Tiled writes
// them as: CSV, or base64 of little-endian 32-bit gids, uncompressed or
// compressed with zlib or gzip.
//
// Both functions fill *gids with exactly `cells` gids (row by row from the top)
// and return 0, or return 1 with *reason set when the data does not hold
// exactly that many. The memory they take is bounded by the data's own length:
// CSV and plain base64 are checked to be long enough before anything is
// allocated, and compressed data is inflated into a buffer of exactly
// cells * 4 bytes only when deflate's largest ratio lets data of its length
// reach that size, and never past it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

int decodeCsvGids(const char* text, size_t length, uint64_t cells, std::vector<uint32_t>* gids,
                  std::string* reason);

// compression: "" (none), "zlib" or "gzip".
int decodeBase64Gids(const char* text, size_t length, const std::string& compression,
                     uint64_t cells, std::vector<uint32_t>* gids, std::string* reason);
