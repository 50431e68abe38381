// Level files, writing: the canonical text through one buffer, into a file
// that replace_file.h puts in place of the old one.
#include "level/level_file.h"

#include "level/replace_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr size_t WRITE_BUFFER_SIZE = LEVEL_WRITE_BUFFER_SIZE;

struct Writer {
    int fd = -1;
    char* buf = nullptr; // WRITE_BUFFER_SIZE bytes
    size_t len = 0;
    int error = 0;             // errno of the first failed write, or 0
    long long written = 0;     // bytes handed to the file so far
    long long writingBack = 0; // bytes whose write to disk has been started
};

// Bytes between two starts of writing back to disk.
constexpr long long WRITE_BACK_STEP = 8 << 20;

// Writes the buffer out: all of it at the end, otherwise whole pages only, the
// rest moved to the front. Writes that start and end on page boundaries spare
// the kernel from filling in partial pages of the file (a fifth of its time).
void flush(Writer& w, bool all = false) {
    constexpr size_t PAGE = 4096;
    const size_t out = all ? w.len : w.len / PAGE * PAGE;
    size_t done = 0;
    while (done < out && !w.error) {
        ssize_t n = write(w.fd, w.buf + done, out - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            w.error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    w.written += static_cast<long long>(done);
    std::memmove(w.buf, w.buf + out, w.len - out);
    w.len -= out;
#if defined(SYNC_FILE_RANGE_WRITE)
    // The disk starts on what is written while the rest is still being
    // formatted, so the final fsync waits only for the tail. A hint: the fsync
    // still makes the file durable whether or not this did anything.
    if (w.written - w.writingBack >= WRITE_BACK_STEP) {
        sync_file_range(w.fd, w.writingBack, w.written - w.writingBack, SYNC_FILE_RANGE_WRITE);
        w.writingBack = w.written;
    }
#endif
}

// One number and its blank, as "%d " writes it, at p (12 bytes of room).
// Returns the end.
char* appendNumber(char* p, int32_t value) {
    if (static_cast<uint32_t>(value) < 10) {
        *p++ = static_cast<char>('0' + value);
    } else {
        p = std::to_chars(p, p + 11, value).ptr;
    }
    *p++ = ' ';
    return p;
}

void put(Writer& w, int32_t value) {
    if (w.len > WRITE_BUFFER_SIZE - 12) flush(w);
    w.len = static_cast<size_t>(appendNumber(w.buf + w.len, value) - w.buf);
}

// "%d " of 0 to 99, padded to four bytes, and its length; and of two such
// numbers a and b one after the other, at pair[100 * a + b], padded to eight
// bytes with the length in the last.
struct ShortNumberText {
    char text[100][4];
    uint8_t length[100];
    char pair[100 * 100][8];
};
constexpr ShortNumberText makeShortNumberText() {
    ShortNumberText t = {};
    for (int v = 0; v < 100; v++) {
        const int n = v < 10 ? 1 : 2;
        if (n == 2) t.text[v][0] = static_cast<char>('0' + v / 10);
        t.text[v][n - 1] = static_cast<char>('0' + v % 10);
        t.text[v][n] = ' ';
        t.length[v] = static_cast<uint8_t>(n + 1);
    }
    for (int a = 0; a < 100; a++) {
        for (int b = 0; b < 100; b++) {
            char* entry = t.pair[100 * a + b];
            int at = 0;
            for (int k = 0; k < t.length[a]; k++)
                entry[at++] = t.text[a][k];
            for (int k = 0; k < t.length[b]; k++)
                entry[at++] = t.text[b][k];
            entry[7] = static_cast<char>(at);
        }
    }
    return t;
}
constexpr ShortNumberText SHORT_NUMBERS = makeShortNumberText();

// Numbers written between two looks at the room left in the buffer.
constexpr size_t TILE_RUN = 64;

// A tile layer, its negative numbers set to 0 first. Numbers below 100, nearly
// all tiles, go two at a time as one 8-byte copy from the table of pairs, with
// no branch on their length; the room in the buffer is looked at once a run.
// Buffer and length stay in registers in the loop; through w they would go to
// memory for every number.
void putTiles(Writer& w, TileLayer* layer) {
    int32_t* const tiles = layer->data();
    const size_t count = layer->size();
    for (size_t i = 0; i < count;) {
        if (w.len > WRITE_BUFFER_SIZE - 12 * TILE_RUN) flush(w);
        char* const buf = w.buf;
        size_t len = w.len;
        const size_t stop = std::min(count, i + TILE_RUN);
        for (; i + 1 < stop; i += 2) {
            const uint32_t a = static_cast<uint32_t>(tiles[i]);
            const uint32_t b = static_cast<uint32_t>(tiles[i + 1]);
            if ((a >= 100) | (b >= 100)) break; // negative or long: one at a time below
            const char* pair = SHORT_NUMBERS.pair[100 * a + b];
            std::memcpy(buf + len, pair, 8);
            len += static_cast<size_t>(pair[7]);
        }
        for (; i < stop; i++) {
            if (tiles[i] < 0) tiles[i] = 0;
            const uint32_t v = static_cast<uint32_t>(tiles[i]);
            if (v >= 100) {
                len = static_cast<size_t>(appendNumber(buf + len, tiles[i]) - buf);
                continue;
            }
            std::memcpy(buf + len, SHORT_NUMBERS.text[v], 4);
            len += SHORT_NUMBERS.length[v];
        }
        w.len = len;
    }
}

void writeLevel(Writer& w, Level* level) {
    std::memcpy(w.buf, "VORNA ", 6);
    w.len = 6;
    for (int32_t v : {level->headerA, level->headerB, level->headerC, level->width, level->height})
        put(w, v);
    putTiles(w, &level->foreground);
    putTiles(w, &level->background);
    for (const MarkerTable* table : {&level->throwers, &level->garbage}) {
        for (int s = 0; s < MARKER_SLOTS; s++) {
            put(w, table->x[s]);
            put(w, table->y[s]);
            put(w, table->kind[s]);
        }
    }
    flush(w, true);
}

} // namespace

int writeLevelFromBuffer(int fd, Level* level, char* buffer) {
    Writer writer;
    writer.fd = fd;
    writer.buf = buffer;
    writeLevel(writer, level);
    return writer.error;
}

int writeLevelFile(int fd, const char*, void* context, std::string* reason) {
    std::unique_ptr<char[]> buffer(new char[WRITE_BUFFER_SIZE]);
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
    for (const TileLayer* layer : {&level->foreground, &level->background}) {
        for (int32_t v : *layer) {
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

int saveLevel(Level* level, const char* path, std::string* reason) {
    // The identity belongs to the level's own path; a copy saved elsewhere (a
    // rescue file) is a new place, neither checked nor remembered.
    FileIdentity* identity = level->levelPath == path ? &level->levelFile : nullptr;
    return replaceFile(path, {writeLevelFile, level, levelFileLength}, identity, reason);
}
