// number_text.h - decimal text of tile numbers and the blocks it is written
// out in: the one formatter of saveLevel's layers, shared with the writers of
// other forms of a level (level-convert's maps and rows).
//
// NumberText, makeNumberText(separator)
//   A table built at compile time for one separator of one or two characters
//   (" " for a level file, "," or ", " for a map): the text of 0 to 99 followed
//   by the separator, and of every pair of them one after the other, so that
//   nearly all tiles go out two at a time as one 8-byte copy with no branch on
//   their length.
//
// putTiles(p, tiles, count, table)
//   Writes tiles[0..count) at p, each number followed by the separator, and
//   returns the end. Negative numbers are written as 0 and set to 0 in place,
//   as saving does. p needs count * NUMBER_ROOM bytes of room; every store is
//   within what the written text ends up using plus 8 bytes.
//
// putNumber(p, value, table)
//   One number of any size with the separator; NUMBER_ROOM bytes of room.
//
// BlockWriter, flushBlocks(w, all)
//   A buffer of BLOCK_SIZE bytes in front of a descriptor, or of a string when
//   fd is -1. flushBlocks writes whole pages of it (all of it when `all`), the
//   rest moved to the front: writes that start and end on page boundaries spare
//   the kernel from filling in partial pages of the file. Every 8 MiB the disk
//   is asked to start on what was written (a hint; the caller's fsync still
//   decides). The first failed write's errno stays in `error` and nothing more
//   is written; the caller reports it.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

constexpr size_t NUMBER_ROOM = 14; // "-2147483648" and two separator bytes, and a spare

struct NumberText {
    char text[100][4];
    uint8_t length[100];
    char pair[100 * 100][8];
    uint8_t pairLength[100 * 100];
    char separator[2];
    uint8_t separatorLength;
};

constexpr NumberText makeNumberText(const char* separator) {
    NumberText t = {};
    t.separatorLength = separator[1] ? 2 : 1;
    t.separator[0] = separator[0];
    t.separator[1] = separator[1];
    for (int v = 0; v < 100; v++) {
        int n = 0;
        if (v >= 10) t.text[v][n++] = static_cast<char>('0' + v / 10);
        t.text[v][n++] = static_cast<char>('0' + v % 10);
        for (int k = 0; k < t.separatorLength; k++)
            t.text[v][n++] = separator[k];
        t.length[v] = static_cast<uint8_t>(n);
    }
    for (int a = 0; a < 100; a++) {
        for (int b = 0; b < 100; b++) {
            char* entry = t.pair[100 * a + b];
            int at = 0;
            for (int k = 0; k < t.length[a]; k++)
                entry[at++] = t.text[a][k];
            for (int k = 0; k < t.length[b]; k++)
                entry[at++] = t.text[b][k];
            t.pairLength[100 * a + b] = static_cast<uint8_t>(at);
        }
    }
    return t;
}

inline char* putNumber(char* p, int32_t value, const NumberText& t) {
    if (static_cast<uint32_t>(value) < 100) {
        std::memcpy(p, t.text[value], 4);
        return p + t.length[value];
    }
    p = std::to_chars(p, p + 11, value).ptr;
    std::memcpy(p, t.separator, 2);
    return p + t.separatorLength;
}

// Buffer position and length stay in registers in the loop.
inline char* putTiles(char* p, int32_t* tiles, size_t count, const NumberText& t) {
    size_t i = 0;
    while (i < count) {
        for (; i + 1 < count; i += 2) {
            const uint32_t a = static_cast<uint32_t>(tiles[i]);
            const uint32_t b = static_cast<uint32_t>(tiles[i + 1]);
            if ((a >= 100) | (b >= 100)) break; // negative or long: one at a time below
            const size_t at = 100 * a + b;
            std::memcpy(p, t.pair[at], 8);
            p += t.pairLength[at];
        }
        if (i == count) break;
        if (tiles[i] < 0) tiles[i] = 0;
        p = putNumber(p, tiles[i], t);
        i++;
    }
    return p;
}

constexpr size_t BLOCK_SIZE = 1 << 20;

struct BlockWriter {
    int fd = -1;
    std::string* text = nullptr; // where the blocks go when fd is -1
    char* buf = nullptr;         // BLOCK_SIZE bytes
    size_t len = 0;
    int error = 0;             // errno of the first failed write, or 0
    long long written = 0;     // bytes handed on so far
    long long writingBack = 0; // bytes whose write to disk has been started
};

void flushBlocks(BlockWriter& w, bool all = false);

// Room for n more bytes (n at most BLOCK_SIZE / 2) at the end of the buffer.
inline char* blockRoom(BlockWriter& w, size_t n) {
    if (w.len > BLOCK_SIZE - n) flushBlocks(w);
    return w.buf + w.len;
}

inline void blockEnd(BlockWriter& w, const char* end) {
    w.len = static_cast<size_t>(end - w.buf);
}

// Text of any length through the buffer.
void putText(BlockWriter& w, const char* text, size_t length);
inline void putText(BlockWriter& w, const std::string& text) {
    putText(w, text.data(), text.size());
}
