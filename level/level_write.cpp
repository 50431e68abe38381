// Level files, writing: the canonical text through one buffer, into a file
// that replace_file.h puts in place of the old one.
#include "level/level_file.h"

#include "durable/replace_file.h"
#include "level/number_text.h"
#include "level/tile_layers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr NumberText LEVEL_NUMBERS = makeNumberText(" ");

void put(BlockWriter& w, int32_t value) {
    blockEnd(w, putNumber(blockRoom(w, NUMBER_ROOM), value, LEVEL_NUMBERS));
}

// Numbers written between two looks at the room left in the buffer.
constexpr size_t TILE_RUN = 64;

void putLayer(BlockWriter& w, TileLayer* layer) {
    int32_t* const tiles = layer->data();
    const size_t count = layer->size();
    for (size_t i = 0; i < count; i += TILE_RUN) {
        const size_t n = std::min(TILE_RUN, count - i);
        blockEnd(w, putTiles(blockRoom(w, TILE_RUN * NUMBER_ROOM), tiles + i, n, LEVEL_NUMBERS));
    }
}

void writeLevel(BlockWriter& w, Level* level) {
    putText(w, "VORNA ", 6);
    for (int32_t v : {level->headerA, level->headerB, level->headerC, level->width, level->height})
        put(w, v);
    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER)
        putLayer(w, &(level->*layer->member));
    for (const MarkerTable* table : {&level->throwers, &level->garbage}) {
        for (int s = 0; s < MARKER_SLOTS; s++) {
            put(w, table->x[s]);
            put(w, table->y[s]);
            put(w, table->kind[s]);
        }
    }
    flushBlocks(w, true);
}

} // namespace

static_assert(LEVEL_WRITE_BUFFER_SIZE == BLOCK_SIZE, "the crash handler's buffer is one block");

int writeLevelFromBuffer(int fd, Level* level, char* buffer) {
    BlockWriter writer;
    writer.fd = fd;
    writer.buf = buffer;
    writeLevel(writer, level);
    return writer.error;
}

int writeLevelFile(int fd, const char*, void* context, std::string* reason) {
    std::unique_ptr<char[]> buffer(new char[LEVEL_WRITE_BUFFER_SIZE]);
    const int error = writeLevelFromBuffer(fd, static_cast<Level*>(context), buffer.get());
    if (!error) return 0;
    *reason = std::strerror(error);
    errno = error;
    return 1;
}

namespace {

int numberLength(int32_t value) {
    char text[12];
    return static_cast<int>(std::to_chars(text, text + sizeof text, value).ptr - text);
}

// The length of what writeLevel writes, asked for before a file is written in
// place.
long long levelFileLength(void* context) {
    const Level* level = static_cast<const Level*>(context);
    long long length = 6;
    for (int32_t v : {level->headerA, level->headerB, level->headerC, level->width, level->height})
        length += numberLength(v) + 1;
    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER) {
        for (int32_t v : level->*layer->member) {
            if (v < 10)
                length += 2; // negatives are written as 0
            else if (v < 100)
                length += 3;
            else
                length += numberLength(v) + 1;
        }
    }
    for (const MarkerTable* table : {&level->throwers, &level->garbage})
        for (int s = 0; s < MARKER_SLOTS; s++)
            length += numberLength(table->x[s]) + numberLength(table->y[s]) +
                      numberLength(table->kind[s]) + 3;
    return length;
}

} // namespace

int saveLevel(Level* level, const char* path, const PrivatePlace* journals, std::string* reason) {
    // The identity belongs to the level's own path; a copy saved elsewhere (a
    // rescue file) is a new place, neither checked nor remembered.
    FileIdentity* identity = level->levelPath == path ? &level->levelFile : nullptr;
    return replaceFile(path, {writeLevelFile, level, levelFileLength, journals}, identity, reason);
}
