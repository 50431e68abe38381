// The reference reader and writer: the file format read and written the plain
// stdio way, one conversion per number.
#include "bench/reference_io.h"

#include "level/tile_layers.h"

#include <cstring>

// The layers are named here one by one, apart from the code this is held against;
// a layer added to tile_layers.h is added here by hand.
static_assert(TILE_LAYER_COUNT == 2, "the reference names each tile layer by hand");

// The space after %d also skips whitespace behind the number, line ends included. At the end of
// the file or at text that is no number this returns false and *out keeps its value.
static bool readNumber(FILE* file, int32_t* out) {
    int value;
    if (std::fscanf(file, "%d ", &value) != 1) return false;
    *out = value;
    return true;
}

int referenceLoad(Level* level, const char* path) {
    FILE* file = std::fopen(path, "rb+");
    if (!file) return 1;
    // Room for six characters and the terminator, one more than "VORNA" has, so that "VORNA1" is
    // read whole and refused instead of passing on its first five letters.
    char magic[7];
    if (std::fscanf(file, "%6s", magic) != 1 || std::strcmp(magic, "VORNA") != 0) {
        std::fclose(file);
        return 1;
    }
    // The first number that fails ends the chain. Negative sizes are refused before the conversion
    // to size_t below, which would turn -1 into a huge count; a size of 0 passes and gives empty
    // layers.
    bool ok = readNumber(file, &level->headerA) && readNumber(file, &level->headerB) &&
              readNumber(file, &level->headerC) && readNumber(file, &level->width) &&
              readNumber(file, &level->height) && level->width >= 0 && level->height >= 0;
    if (ok) {
        // Widened before multiplying: 50000 x 50000 is 2.5 billion, past what int32_t holds.
        const size_t cells = static_cast<size_t>(level->width) * static_cast<size_t>(level->height);
        level->foreground.assign(cells, 0);
        level->background.assign(cells, 0);
        for (TileLayer* layer : {&level->foreground, &level->background})
            for (size_t i = 0; ok && i < cells; i++)
                ok = readNumber(file, &(*layer)[i]);
        for (MarkerTable* table : {&level->throwers, &level->garbage})
            for (int s = 0; ok && s < MARKER_SLOTS; s++)
                ok = readNumber(file, &table->x[s]) && readNumber(file, &table->y[s]) &&
                     readNumber(file, &table->kind[s]);
    }
    std::fclose(file);
    return ok ? 0 : 1;
}

// A write error can stay hidden in stdio's buffer until the file is closed, so a 0 from here is
// final only once the caller's fclose succeeds too.
int writeReferenceText(const Level& level, FILE* file) {
    bool ok = std::fprintf(file, "VORNA ") >= 0;
    ok = ok && std::fprintf(file, "%d %d ", level.headerA, level.headerB) >= 0;
    ok = ok && std::fprintf(file, "%d ", level.headerC) >= 0;
    ok = ok && std::fprintf(file, "%d %d ", level.width, level.height) >= 0;
    for (const TileLayer* layer : {&level.foreground, &level.background})
        for (int32_t tile : *layer)
            ok = ok && std::fprintf(file, "%d ", tile) >= 0;
    for (const MarkerTable* table : {&level.throwers, &level.garbage})
        for (int s = 0; s < MARKER_SLOTS; s++)
            ok = ok &&
                 std::fprintf(file, "%d %d %d ", table->x[s], table->y[s], table->kind[s]) >= 0;
    return ok ? 0 : 1;
}

int referenceSave(Level* level, const char* path) {
    // This changes the caller's level, and before the file is opened, so the zeros stay even when
    // the open fails.
    for (TileLayer* layer : {&level->foreground, &level->background})
        for (int32_t& tile : *layer)
            if (tile < 0) tile = 0;
    FILE* file = std::fopen(path, "wb+");
    if (!file) return 1;
    int result = writeReferenceText(*level, file);
    if (std::fclose(file) != 0) result = 1;
    return result;
}
