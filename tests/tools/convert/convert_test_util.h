// convert_test_util.h - what the level-convert tests share: the table of levels
// that must come back byte for byte, and running level-convert and Tiled's
// command-line tools as real processes.
#pragma once

#include "level/level.h"
#include "tests/support/layer_encoding.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <string>
#include <vector>

struct NamedLevel {
    std::string name;
    Level level;
};

// 0 x 0, 0 x 3, 1 x 1, the committed samples, random levels with stale free
// slots, kinds -9 and 7, markers at negative positions, INT_MIN and INT_MAX
// header values, tile numbers beyond the sheet up to the largest a gid holds.
// With wideMarkers, also markers at INT_MIN and INT_MAX, which Tiled's TMX
// writer cannot carry (it rounds positions of a million or more).
std::vector<NamedLevel> conversionLevels(bool wideMarkers);

// The level saved by saveLevel as dir/name; returns its path ("" on failure).
std::string saveCanonical(Level level, const ScratchDir& dir, const std::string& name);

ToolRun levelConvert(const std::vector<std::string>& args, const std::string& directory);
ToolRun levelRender(const std::vector<std::string>& args, const std::string& directory);

// Tiled's tools without a display: the offscreen platform and a private
// runtime directory under dir. Returns "" or what is missing.
std::string prepareTiled(const ScratchDir& dir);
ToolRun tiled(const std::vector<std::string>& args, const std::string& directory);
ToolRun tmxrasterizer(const std::vector<std::string>& args, const std::string& directory);

// The base64 text of a layer's gids, little-endian, compressed with "zlib",
// "gzip", "zstd" or not at all (""), with the bytes `after` following the stream.
std::string base64Gids(const TileLayer& layer, const std::string& compression,
                       const std::string& after = "");
// Base64 of count zero bytes compressed with zlib, made without holding them
// (a map of many cells in little room); base64Text (layer_encoding.h) is
// base64 of any bytes.
std::string zlibZerosBase64(uint64_t count);
