// Messages of a rejected load: the field, the token and the line and column.
#include "level/internal/load_messages.h"

#include "level/level.h"
#include "level/tile_layers.h"
#include "text/number_scan.h"
#include "text/quote_text.h"
#include "text/text_place.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

// Where a number belongs, for messages: "the foreground layer (element 3 of 8)".
std::string placeOf(long long index, long long cells) {
    auto within = [](const std::string& what, long long i, long long n, const char* unit) {
        return what + " (" + unit + " " + std::to_string(i + 1) + " of " + std::to_string(n) + ")";
    };
    if (index < 3) return within("the header", index, 3, "value");
    if (index == 3) return "the width";
    if (index == 4) return "the height";
    index -= 5;
    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER) {
        if (index < cells)
            return within(std::string("the ") + layer->name + " layer", index, cells, "element");
        index -= cells;
    }
    if (index < MARKER_VALUES) return within("the throwers table", index, MARKER_VALUES, "value");
    index -= MARKER_VALUES;
    return within("the garbage table", index, MARKER_VALUES, "value");
}

// The text found at a place, quoted for a message: at most 24 bytes of the
// token there.
std::string quoteToken(int fd, long long offset) {
    char raw[25];
    const ssize_t n = pread(fd, raw, sizeof raw, offset);
    size_t length = 0;
    while (ssize_t(length) < n && !isLevelSpace(static_cast<unsigned char>(raw[length])))
        length++;
    return quoteText(std::string_view(raw, length), QUOTE_ALWAYS, 24);
}

// Line and column of a byte offset, counted only when a file is rejected so
// the loading loop never tracks them.
void locate(int fd, long long offset, LoadError* error) {
    const TextPlace place = placeInFile(fd, offset);
    error->line = place.line;
    error->column = place.column;
}
