/*
 * Supplies the conversion tests with levels, reference files, process runs and encoded layer data.
 * Levels start as zeroed structs sized by resizeLevel and are then filled by hand, from a seed or
 * from a sample file. The table built from them goes to saveCanonical, whose output through
 * saveLevel is what a round trip is compared with. The run wrappers start one program each in the
 * caller's directory, so relative names in args are looked up there. Call prepareTiled before
 * tiled or tmxrasterizer, because it sets the environment of this process for the runs that
 * follow.
 */
#include "tests/tools/convert/convert_test_util.h"

#include "level/level_file.h"
#include "level/tile_layers.h"
#include "tests/support/draw_fixture.h"
#include "tests/support/layer_encoding.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <sys/stat.h>
#include <zlib.h>

namespace {

Level levelOf(int32_t width, int32_t height) {
    Level level = {};
    resizeLevel(&level, width, height);
    return level;
}

// Tiles 0-30 (the sheet holds 24), used slots of kinds 1, 2, -9 and 7, and
// free slots that keep stale positions, all within what TMX carries exactly.
Level randomLevel(uint32_t seed, int32_t width, int32_t height) {
    // The C++ standard fixes the mt19937 sequence, and below takes a plain remainder instead of a
    // library distribution, so a seed gives the same level with any standard library.
    std::mt19937 random(seed);
    auto below = [&](int n) { return int32_t(random() % uint32_t(n)); };
    Level level = levelOf(width, height);
    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER)
        for (int32_t& n : level.*layer->member)
            n = below(3) == 0 ? 0 : below(31);
    // Zero fills two of the six places, so about a third of the slots are free. Positions are
    // drawn without regard to kind, which is how free slots come to hold stale ones.
    const int32_t kinds[] = {0, 0, 1, 2, -9, 7};
    for (MarkerTable* table : {&level.throwers, &level.garbage}) {
        for (int s = 0; s < MARKER_SLOTS; s++) {
            table->kind[s] = kinds[below(6)];
            // below(199998) yields 0 to 199997, so x runs from -99999 to 99998; y is a multiple of
            // 32 from -1024 to 992.
            table->x[s] = below(3) == 0 ? 0 : below(2 * 99999) - 99999;
            table->y[s] = below(3) == 0 ? 0 : 32 * (below(64) - 32);
        }
    }
    level.headerA = below(1000) - 500;
    level.headerB = below(7);
    level.headerC = int32_t(random());
    return level;
}

Level sampleLevel(const char* name) {
    Level level = {};
    const std::string path = std::string(SOURCE_DIR) + "/levels/" + name;
    ScratchDir copy; // loadLevel opens for writing: read a copy
    if (!copyFile(path, copy.file(name)) || loadLevel(&level, copy.file(name).c_str(), nullptr))
        return levelOf(0, 0);
    // The level was read from a scratch copy, so it is handed on without a path.
    level.levelPath.clear();
    return level;
}

} // namespace

std::vector<NamedLevel> conversionLevels(bool wideMarkers) {
    std::vector<NamedLevel> levels;
    levels.push_back({"empty-0x0", levelOf(0, 0)});
    Level tall = levelOf(0, 3);
    // A level with no cells still has its marker tables; this fills the last slot, at a negative
    // x.
    tall.throwers.kind[99] = 1;
    tall.throwers.x[99] = -32;
    levels.push_back({"width-0", tall});
    Level one = levelOf(1, 1);
    one.foreground[0] = 1;
    levels.push_back({"one-cell", one});
    for (const char* sample : {"sample.txt", "small.txt", "wide.txt"})
        levels.push_back({sample, sampleLevel(sample)});
    levels.push_back({"random-7x5", randomLevel(7, 7, 5)});
    levels.push_back({"random-13x2", randomLevel(13, 13, 2)});
    Level extremes = randomLevel(3, 3, 4);
    extremes.headerA = INT32_MIN;
    extremes.headerB = INT32_MAX;
    extremes.headerC = -1;
    extremes.garbage.kind[0] = -9;
    extremes.garbage.x[0] = -64;
    // The largest magnitude below a million, where Tiled's rounding starts, so this entry needs no
    // wideMarkers.
    extremes.garbage.y[0] = -999999;
    extremes.throwers.kind[50] = 7;
    extremes.throwers.x[50] = 999999;
    levels.push_back({"header-extremes", extremes});
    Level beyond = levelOf(3, 2);
    // 25 is the first tile past the sheet's 24, and 268435455 is 2^28 - 1, since TMX keeps the top
    // four bits of a gid for flags.
    beyond.foreground = {25, 500, 268435455, 0, 24, 1};
    beyond.background = {99999, 0, 0, 6, 7, 8};
    levels.push_back({"tiles-beyond-sheet", beyond});
    if (wideMarkers) {
        Level wide = levelOf(2, 2);
        wide.throwers.kind[1] = 1;
        wide.throwers.x[1] = INT32_MIN;
        wide.throwers.y[1] = INT32_MAX;
        wide.garbage.x[99] = INT32_MAX; // a free slot's stale position
        wide.garbage.y[99] = 1000000;
        levels.push_back({"wide-markers", wide});
    }
    return levels;
}

// The level is taken by value because saveLevel gets a pointer it may write through; the caller's
// level stays as it was.
std::string saveCanonical(Level level, const ScratchDir& dir, const std::string& name) {
    const std::string path = dir.file(name);
    return saveLevel(&level, path.c_str(), nullptr, nullptr) == 0 ? path : "";
}

ToolRun levelConvert(const std::vector<std::string>& args, const std::string& directory) {
    return runTool(LEVEL_CONVERT, args, directory);
}

ToolRun levelRender(const std::vector<std::string>& args, const std::string& directory) {
    return runTool(LEVEL_RENDER, args, directory);
}

std::string prepareTiled(const ScratchDir& dir) {
    for (const char* program : {TILED, TMXRASTERIZER})
        if (!fileExists(program))
            return std::string(program) + " is missing: install the tiled package";
    const std::string runtime = dir.file("xdg-runtime");
    // mkdir fails on a directory that exists, so a second call with the same dir returns an error.
    if (mkdir(runtime.c_str(), 0700) != 0) return "cannot make " + runtime;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return "";
}

ToolRun tiled(const std::vector<std::string>& args, const std::string& directory) {
    return runTool(TILED, args, directory);
}

ToolRun tmxrasterizer(const std::vector<std::string>& args, const std::string& directory) {
    return runTool(TMXRASTERIZER, args, directory);
}

std::string zlibZerosBase64(uint64_t count) {
    z_stream stream = {};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    static const Bytef zeros[1 << 16] = {};
    std::string packed;
    Bytef out[1 << 16];
    uint64_t left = count;
    for (;;) {
        // Refills only once deflate has used up the last piece. A count of 100000 goes in as 65536
        // and then 34464 bytes, both read from the same static block.
        if (stream.avail_in == 0 && left > 0) {
            const uInt n = uInt(std::min<uint64_t>(sizeof zeros, left));
            stream.next_in = const_cast<Bytef*>(zeros);
            stream.avail_in = n;
            left -= n;
        }
        stream.next_out = out;
        stream.avail_out = sizeof out;
        // Z_FINISH may be passed only when no input is left, and is then repeated until
        // Z_STREAM_END, because the rest of the stream may not fit in one out buffer. A count of 0
        // finishes at once and gives a valid empty stream.
        const int result =
            deflate(&stream, left == 0 && stream.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        packed.append(reinterpret_cast<char*>(out), sizeof out - stream.avail_out);
        if (result == Z_STREAM_END || result == Z_STREAM_ERROR) break;
    }
    deflateEnd(&stream);
    return base64Text(packed);
}

std::string base64Gids(const TileLayer& layer, const std::string& compression,
                       const std::string& after) {
    std::vector<uint32_t> gids;
    for (int32_t n : layer)
        gids.push_back(uint32_t(n < 0 ? 0 : n));
    return base64LayerText(gids, compression, after);
}
