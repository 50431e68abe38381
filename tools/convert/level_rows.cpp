/*
 * Builds the row text of a level in a string and sends it through the block writer. Tile rows
 * bypass that string, since putMapRows writes to the writer itself, so the two have to take turns.
 */
#include "tools/convert/level_rows.h"

#include "level/tile_layers.h"
#include "tools/convert/map_write.h"

namespace {

constexpr NumberText ROW_NUMBERS = makeNumberText(" ");

} // namespace

void putLevelRows(BlockWriter& w, Level* level, const MapSheet&) {
    std::string out = "VORNA\n" + std::to_string(level->headerA) + " " +
                      std::to_string(level->headerB) + " " + std::to_string(level->headerC) + "\n" +
                      std::to_string(level->width) + " " + std::to_string(level->height) + "\n";
    for (const TileLayerKind* kind : TILE_LAYERS_IN_FILE_ORDER) {
        TileLayer& layer = level->*kind->member;
        out += "\n";
        // Pending text has to go out before the rows, or they would overtake their own blank line.
        putText(w, out);
        out.clear();
        putMapRows(w, &layer, level->width, ROW_NUMBERS, "\n");
        // putMapRows separates rows but ends none, so the last row gets its line feed here.
        if (!layer.empty()) out += "\n";
    }
    for (const MarkerTable* table : {&level->throwers, &level->garbage}) {
        out += "\n";
        for (int s = 0; s < MARKER_SLOTS; s++)
            out += std::to_string(table->x[s]) + " " + std::to_string(table->y[s]) + " " +
                   std::to_string(table->kind[s]) + "\n";
    }
    putText(w, out);
}
