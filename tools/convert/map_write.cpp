// Map writing: the checks both writers make, the sheet's path and the rows of
// a tile layer.
#include "tools/convert/map_write.h"

#include "level/tile_layers.h"
#include "text/quote_text.h"
#include "tools/convert/map_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

int32_t mapTileCount(const Level& level, const MapSheet& sheet) {
    // Integer division drops partial images at the right and bottom edges: 500 x 100 pixels at 48
    // gives 10 * 2 = 20.
    if (sheet.width > 0 && sheet.height > 0)
        return (sheet.width / TILE_SIZE) * (sheet.height / TILE_SIZE);
    // Starting from 0 makes negative tile numbers count as 0, and a level with empty layers gives
    // 0.
    int32_t most = 0;
    for (const TileLayerKind* layer : TILE_LAYERS_IN_MAP_ORDER)
        for (int32_t n : level.*layer->member)
            if (n > most) most = n;
    return most;
}

int mapGidCheck(const Level& level, std::string* reason) {
    for (const TileLayerKind* kind : TILE_LAYERS_IN_MAP_ORDER) {
        const TileLayer& layer = level.*kind->member;
        for (size_t i = 0; i < layer.size(); i++) {
            // Negative numbers pass, since they are written as 0.
            if (layer[i] <= MAP_MAX_TILE) continue;
            *reason = "tile number " + std::to_string(layer[i]) + " at " +
                      mapCellName(int64_t(i), level.width) + " of " + kind->name + " is above " +
                      std::to_string(MAP_MAX_TILE) +
                      ", the largest a map holds (its gids keep the top four bits for flips)";
            return 1;
        }
    }
    return 0;
}

int mapSheetSource(const std::string& sheet, const std::string& outPath, std::string* source,
                   std::string* reason) {
    namespace fs = std::filesystem;
    // Passing an error_code keeps these calls from throwing on a file system error.
    std::error_code ignored;
    const fs::path sheetPath = fs::absolute(sheet, ignored).lexically_normal();
    const fs::path outDir = outPath == "-"
                                ? fs::current_path(ignored)
                                : fs::absolute(outPath, ignored).lexically_normal().parent_path();
    // Worked out from the path text alone: the sheet /a/art/s.png for a map in /a/maps becomes
    // ../art/s.png. Where no relative path exists the result is empty, and the absolute path is
    // written instead.
    fs::path relative = sheetPath.lexically_relative(outDir);
    *source = relative.empty() ? sheetPath.string() : relative.string();
    if (firstBadTextByte(source->data(), source->size(), false) != source->size()) {
        *reason = "the tile sheet's path " + quoteText(*source) +
                  " is not UTF-8 text without control characters, as a map must hold it";
        return 1;
    }
    return 0;
}

void putMapRows(BlockWriter& w, TileLayer* layer, int32_t width, const NumberText& numbers,
                const char* rowBreak) {
    // A row goes out in runs, the room for each looked at once; the separator
    // after a row's last number is still in the buffer and is taken back.
    constexpr size_t RUN = 64;
    const size_t rowLength = size_t(width);
    const size_t cells = layer->size();
    for (size_t row = 0; row < cells; row += rowLength) {
        // A row 150 wide goes out as runs of 64, 64 and 22. The layer must hold whole rows, since
        // each run is taken from a full row's length.
        for (size_t i = 0; i < rowLength; i += RUN) {
            const size_t n = std::min(RUN, rowLength - i);
            blockEnd(
                w, putTiles(blockRoom(w, RUN * NUMBER_ROOM), layer->data() + row + i, n, numbers));
        }
        w.len -= numbers.separatorLength;
        if (row + rowLength < cells) putText(w, rowBreak, std::strlen(rowBreak));
    }
}

int writeLevelForm(int fd, std::string* text, LevelForm form, Level* level, const MapSheet& sheet,
                   std::string* reason) {
    // The block is on the heap, and `w` only points to it, so the buffer has to outlive the final
    // flush.
    std::unique_ptr<char[]> buffer(new char[BLOCK_SIZE]);
    BlockWriter w;
    w.fd = fd;
    w.text = text;
    w.buf = buffer.get();
    if (text) text->clear();
    form(w, level, sheet);
    // The last partial block goes out here, so the error can be judged only afterwards.
    flushBlocks(w, true);
    if (!w.error) return 0;
    *reason = std::strerror(w.error);
    // Set again because building the reason may itself have changed errno.
    errno = w.error;
    return 1;
}
