/*
 * Reads a level from memory in a single forward pass: the magic word, five header numbers, both
 * tile layers, then both marker tables. One Cursor is shared by all steps, and values collect in a
 * local Level that is moved to the caller only at the end, so a refusal leaves *out untouched.
 */
#include "fuzz/reference_reader.h"

#include "level/tile_layers.h"

#include <utility>

// The layers are named here one by one, apart from the code this is held against;
// a layer added to tile_layers.h is added here by hand.
static_assert(TILE_LAYER_COUNT == 2, "the reference names each tile layer by hand");

namespace {

struct Cursor {
    const uint8_t* at;
    const uint8_t* end;
};

bool isBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skipBlanks(Cursor& c) {
    while (c.at < c.end && isBlank(*c.at))
        c.at++;
}

// Stops at the first non-digit without needing a blank there: "12-3" gives 12, then -3. After
// false the cursor may have moved, so the caller has to give up.
bool number(Cursor& c, int32_t* out) {
    skipBlanks(c);
    bool negative = false;
    if (c.at < c.end && (*c.at == '+' || *c.at == '-')) negative = *c.at++ == '-';
    if (c.at == c.end || *c.at < '0' || *c.at > '9') return false;
    int64_t value = 0;
    // Further digits are consumed but no longer added once value passes 2^32, so a long run cannot
    // overflow: 99999999999999 stays at 9999999999, still out of range.
    for (; c.at < c.end && *c.at >= '0' && *c.at <= '9'; c.at++)
        if (value <= INT64_C(1) << 32) value = value * 10 + (*c.at - '0');
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

} // namespace

int referenceRead(const uint8_t* data, size_t size, Level* out) {
    Cursor c = {data, data + size};
    skipBlanks(c);
    const uint8_t* word = c.at;
    while (c.at < c.end && !isBlank(*c.at))
        c.at++;
    static const uint8_t magic[] = {'V', 'O', 'R', 'N', 'A'};
    // The length is checked first, which keeps word[i] inside the input.
    if (c.at - word != 5) return 1;
    for (int i = 0; i < 5; i++)
        if (word[i] != magic[i]) return 1;

    Level level = {};
    int32_t* header[] = {&level.headerA, &level.headerB, &level.headerC, &level.width,
                         &level.height};
    for (int32_t* field : header)
        if (!number(c, field)) return 1;
    if (level.width < 0 || level.height < 0) return 1;
    int64_t cells = int64_t(level.width) * level.height;
    // Checked before the resizes, so a header's claim alone cannot cause a huge allocation: 4000
    // bytes allow at most 1000 cells.
    if (cells > int64_t(size / 4)) return 1;

    level.foreground.resize(size_t(cells));
    level.background.resize(size_t(cells));
    for (TileLayer* layer : {&level.foreground, &level.background})
        for (int32_t& tile : *layer)
            if (!number(c, &tile)) return 1;
    for (MarkerTable* table : {&level.throwers, &level.garbage})
        for (int s = 0; s < MARKER_SLOTS; s++)
            if (!number(c, &table->x[s]) || !number(c, &table->y[s]) || !number(c, &table->kind[s]))
                return 1;
    *out = std::move(level);
    return 0;
}
