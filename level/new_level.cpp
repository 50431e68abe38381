// The default new level, and the console dialogue that asks for its size.
#include "level/new_level.h"

#include "durable/free_name.h"
#include "level/tile_layers.h"
#include "text/quote_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace {

// NUMBER_NONE and NUMBER_TOO_LARGE are kept apart because askSize settles for 0 on the first but
// asks again on the second.
enum ConsoleNumber { NUMBER_OK, NUMBER_NONE, NUMBER_TOO_LARGE };

// One "%d" conversion on a stream: whitespace, an optional sign, digits. Text
// that is not a number is left in the stream, as the standard reader leaves it,
// so it also answers the next question.
ConsoleNumber readConsoleNumber(FILE* in, long long* out) {
    int c;
    // The range from tab to carriage return includes the newline left over from the previous
    // answer, so that newline never counts as an empty reply.
    do
        c = std::getc(in);
    while (c == ' ' || (c >= '\t' && c <= '\r'));
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = std::getc(in);
    }
    if (c < '0' || c > '9') {
        if (c != EOF) std::ungetc(c, in);
        return NUMBER_NONE;
    }
    long long value = 0;
    // Once value passes INT_MAX it stops growing, so it cannot overflow, but the remaining digits
    // are still consumed. For 99999999999 it stays at 9999999999 after ten digits and the eleventh
    // is read and dropped, so it cannot answer the next question.
    for (; c >= '0' && c <= '9'; c = std::getc(in))
        if (value <= INT_MAX) value = value * 10 + (c - '0');
    if (c != EOF) std::ungetc(c, in);
    *out = negative ? -value : value;
    return *out < INT_MIN || *out > INT_MAX ? NUMBER_TOO_LARGE : NUMBER_OK;
}

// Asks until the answer is a size of 0 or more; no number gives 0.
int32_t askSize(FILE* in, FILE* out, const char* prompt) {
    for (;;) {
        std::fputs(prompt, out);
        std::fflush(out);
        long long value = 0;
        ConsoleNumber got = readConsoleNumber(in, &value);
        // Returning here, rather than asking again, keeps the loop finite: at end of input, or
        // with unread text still in the stream, another try would find the same thing.
        if (got == NUMBER_NONE) return 0;
        if (got == NUMBER_TOO_LARGE) {
            std::fputs("That number is too large; please enter a smaller one.\n", out);
        } else if (value < 0) {
            std::fputs("A size cannot be negative; please enter 0 or more.\n", out);
        } else {
            return static_cast<int32_t>(value);
        }
    }
}

void clearTable(MarkerTable* table) {
    *table = MarkerTable{};
}

} // namespace

int buildDefaultLevel(Level* level, int32_t width, int32_t height) {
    if (width < 0 || height < 0) return 1;
    long long cells = static_cast<long long>(width) * height;
    if (cells > INT_MAX) return 1;
    // The layers are made aside, so that a failed allocation leaves *level as it was.
    Level made = {};
    try {
        for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER)
            (made.*layer->member).assign(static_cast<size_t>(cells), 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    TileLayer& foreground = made.foreground;
    TileLayer& background = made.background;

    // Rows are counted from the bottom; rows above row 0 of a short level are
    // simply not placed.
    long long W = width, H = height;
    auto fillRows = [&](TileLayer& layer, long long fromRow, long long toRow, auto value) {
        for (long long i = W * std::max(fromRow, 0LL); i < W * toRow; i++)
            layer[static_cast<size_t>(i)] = value(i);
    };
    fillRows(foreground, H - 3, H - 2, [](long long) { return 3; });
    fillRows(foreground, H - 2, H - 1, [](long long) { return 8; });
    fillRows(foreground, H - 1, H, [](long long) { return 3; });
    fillRows(background, H - 8, H - 3,
             [](long long i) { return static_cast<int32_t>((i % 2) * 5 + 5); });

    level->width = width;
    level->height = height;
    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER)
        level->*layer->member = std::move(made.*layer->member);
    clearTable(&level->throwers);
    clearTable(&level->garbage);
    level->levelPath = "noname.txt";
    return 0;
}

int createNewLevel(Level* level, FILE* in, FILE* out) {
    for (;;) {
        int32_t width = askSize(in, out, "Enter level width: ");
        int32_t height = askSize(in, out, "Enter level Height: ");
        // A refusal asks for both sizes again. Exhausted input yields 0 by 0, which needs no cells
        // and is accepted, so the loop ends.
        if (buildDefaultLevel(level, width, height) == 0) return 0;
        std::fprintf(out, "A level of %d x %d cells is too large; please enter a smaller size.\n",
                     width, height);
    }
}

int claimNewLevelFile(Level* level, std::string* message) {
    message->clear();
    if (level->levelFile.known) return 0;
    const std::string first = level->levelPath;
    if (claimFreeName(first, &level->levelPath, &level->levelFile) != 0) return 1;
    if (level->levelPath != first)
        *message = "Saved the new level as " + quoteText(level->levelPath) + ": " +
                   quoteText(first) + " exists.";
    return 0;
}
