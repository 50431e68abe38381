// Level files, reading: a streaming reader over one fixed buffer.
//
// The reader accepts what the standard library's "%s" and "%d " conversions
// accept (any whitespace, optional sign, leading zeros, "5-3" as two numbers)
// but checks every read: a file that ends early, holds a non-number or a number
// outside 32 bits is rejected instead of half-loaded. Runs of short numbers go
// through the block scan (number_scan.h); everything else through readNumber.
#include "level/internal/level_parse.h"

#include "level/internal/layer_memory.h"
#include "level/internal/load_messages.h"
#include "level/tile_layers.h"
#include "text/number_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// The reader's window stays in the second-level cache while it is parsed: with
// a window of a megabyte, copying the file out of the page cache alone took
// three times as long.
constexpr size_t READ_BUFFER_SIZE = 64 << 10;
// Bytes after the window: its NUL sentinel and what the block scan may look at.
constexpr size_t READ_SLACK = 64 + 8;
static_assert(READ_SLACK >= 1 + NUMBER_SCAN_SLACK, "the block scan reads past the window");

// A window of the file in buf[0, len), followed by a NUL sentinel that is
// neither whitespace nor a digit, so the scanning loops need no bounds test and
// only look at the position when they stop.
struct Reader {
    int fd = -1;
    char* buf = nullptr; // READ_BUFFER_SIZE + READ_SLACK bytes
    size_t pos = 0, len = 0;
    size_t wholeEnd = 0;        // every token that starts before it ends before it
    long long bufferOffset = 0; // file offset of buf[0]
    bool atEnd = false;         // no bytes beyond buf[len]
    int readError = 0;          // errno of a failed read, or 0
};

// Just past the window's last whitespace byte: the token that runs into the next
// window is left to the careful reader.
size_t wholeTokensEnd(const char* buf, size_t len) {
    size_t end = len;
    while (end > 0 && !isLevelSpace(static_cast<unsigned char>(buf[end - 1])))
        end--;
    return end;
}

// Replaces the window with the next part of the file. Returns false at the end.
bool refill(Reader& r) {
    if (r.atEnd) return false;
    r.bufferOffset += static_cast<long long>(r.len);
    r.pos = r.len = r.wholeEnd = 0;
    for (;;) {
        ssize_t n = read(r.fd, r.buf, READ_BUFFER_SIZE);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) r.readError = errno;
            r.atEnd = true;
            r.buf[0] = '\0';
            return false;
        }
        r.len = static_cast<size_t>(n);
        r.buf[r.len] = '\0';
        r.wholeEnd = wholeTokensEnd(r.buf, r.len);
        return true;
    }
}

long long offsetOf(const Reader& r) {
    return r.bufferOffset + static_cast<long long>(r.pos);
}

// Skips whitespace. Returns false at the end of the file.
bool skipSpace(Reader& r) {
    for (;;) {
        // A local pointer: stores through the char buffer could alias r.pos.
        const char* p = r.buf + r.pos;
        while (isLevelSpace(static_cast<unsigned char>(*p)))
            p++;
        r.pos = static_cast<size_t>(p - r.buf);
        if (r.pos < r.len) return true;
        if (!refill(r)) return false;
    }
}

enum ReadResult { READ_OK, READ_END, READ_NOT_NUMBER, READ_OUT_OF_RANGE };

// One "%d " conversion: whitespace, an optional sign, at least one digit. On
// failure the reader stays where the number should have begun, or where it
// ended for READ_OUT_OF_RANGE.
ReadResult readNumber(Reader& r, int32_t* out, long long* start) {
    if (!skipSpace(r)) return r.readError ? READ_NOT_NUMBER : READ_END;
    *start = offsetOf(r);
    bool negative = false;
    char c = r.buf[r.pos];
    if (c == '-' || c == '+') {
        negative = c == '-';
        r.pos++;
        if (r.pos == r.len && !refill(r)) return READ_NOT_NUMBER;
    }
    if (!isLevelDigit(static_cast<unsigned char>(r.buf[r.pos]))) return READ_NOT_NUMBER;
    // Saturates past 2^32, so a long run of digits (or of leading zeros) is fine.
    uint64_t value = 0;
    for (;;) {
        const char* p = r.buf + r.pos;
        // Leading zeros change nothing; skipped apart, they cost no multiply.
        if (value == 0)
            while (*p == '0')
                p++;
        while (isLevelDigit(static_cast<unsigned char>(*p))) {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            if (value > (uint64_t{1} << 32)) value = uint64_t{1} << 32;
            p++;
        }
        r.pos = static_cast<size_t>(p - r.buf);
        if (r.pos < r.len || !refill(r)) break;
    }
    uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (value > limit) return READ_OUT_OF_RANGE;
    *out =
        negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
    return READ_OK;
}

// The usual layer numbers, quickly: stores into out[0, want) the numbers of the
// whole tokens from r.pos on that are one to seven digits and nothing else, and
// stops at the first token that is anything else or at a token that may run into
// the next window; that one is left at r.pos for readNumber, which reads every
// form and reports errors. Returns how many numbers were stored. The window's
// slack keeps the scan's reads inside the buffer.
size_t readPlainNumbers(Reader& r, int32_t* out, size_t want) {
    return scanShortNumbers(r.buf, r.pos, r.wholeEnd, out, want, &r.pos);
}

constexpr size_t LAYER_CHUNK = 16 << 10; // elements

struct Rejection {
    std::string reason;
    long long offset = -1; // where the reader stopped, or -1 when nothing was read
};

// The magic: a whole token, compared on at most six bytes so that a long first
// token is never stored anywhere.
bool readMagic(Reader& r, Rejection* why) {
    if (!skipSpace(r)) {
        *why = {r.readError ? std::string("cannot read: ") + std::strerror(r.readError)
                            : "file holds no word, expected the magic word VORNA",
                offsetOf(r)};
        return false;
    }
    long long magicAt = offsetOf(r);
    char word[6];
    size_t wordLen = 0;
    for (;;) {
        unsigned char c = static_cast<unsigned char>(r.buf[r.pos]);
        if (r.pos == r.len) {
            if (!refill(r)) break;
            continue;
        }
        if (isLevelSpace(c) || wordLen == sizeof word) break;
        word[wordLen++] = static_cast<char>(c);
        r.pos++;
    }
    if (wordLen != 5 || std::memcmp(word, "VORNA", 5) != 0) {
        *why = {"first word is " + quoteToken(r.fd, magicAt) + ", not the magic word VORNA",
                magicAt};
        return false;
    }
    return true;
}

// The numbers after the magic, in file order. next(&value) reads one; the first
// that is missing or wrong fills in *why, named by its place in the file.
//
// A token may hold more than one number ("5-3" is 5 and -3, as "%d" reads it),
// so a token that turns out not to be a number ("3.5", "5x") is reported as a
// whole, at the place of its first number, not at the part where reading
// failed.
struct Numbers {
    Reader& r;
    Rejection* why;
    long long index = 0; // numbers read so far
    long long cells = 0; // tiles a layer, once the size is known
    // Tiles a layer that the file's allocated bytes could hold: where a layer's
    // room starts. Only a hint, since some file systems allocate fewer bytes
    // than they hold (compression, data inline in the inode).
    size_t likelyCells = 0;
    long long start = 0;      // where the last number began
    long long end = -1;       // just past the last number read by next, or -1
    long long tokenStart = 0; // where the token of that number began
    long long tokenIndex = 0; // the index of the token's first number

    bool next(int32_t* value) {
        ReadResult result = readNumber(r, value, &start);
        if (result == READ_OK) {
            if (start != end) {
                tokenStart = start;
                tokenIndex = index;
            }
            end = offsetOf(r);
            index++;
            return true;
        }
        if (result == READ_NOT_NUMBER && !r.readError && start == end) {
            *why = {"expected a number in " + placeOf(tokenIndex, cells) + ", found " +
                        quoteToken(r.fd, tokenStart),
                    tokenStart};
            return false;
        }
        std::string place = placeOf(index, cells);
        if (result == READ_END) {
            std::string total = index < 5 ? "the 5 header and size"
                                          : std::to_string(5 + 2 * cells + 2 * MARKER_VALUES);
            *why = {"file ends after " + std::to_string(index) + " of " + total + " numbers",
                    offsetOf(r)};
        } else if (result == READ_OUT_OF_RANGE) {
            *why = {"number " + quoteToken(r.fd, start) + " in " + place +
                        " is outside the signed 32-bit range",
                    start};
        } else if (r.readError) {
            *why = {std::string("cannot read: ") + std::strerror(r.readError), offsetOf(r)};
        } else {
            *why = {"expected a number in " + place + ", found " + quoteToken(r.fd, start), start};
        }
        return false;
    }

    // A whole layer: runs of short numbers through the block scan, the rest
    // (and every error) one at a time through next. Its room grows as the
    // numbers arrive (layer_memory.h).
    bool layer(TileLayer* layer) {
        const size_t count = static_cast<size_t>(cells);
        size_t committed = 0;
        // The layer grows a chunk at a time, its new elements left as they are
        // (TileLayer's allocator): the numbers overwrite every one of them.
        for (size_t done = 0; done < count;) {
            const size_t chunk = std::min(count - done, LAYER_CHUNK);
            if (done + chunk > committed &&
                growLayerRoom(layer, done + chunk, count, likelyCells, &committed) != 0) {
                *why = {"out of memory for " + placeOf(index, cells), offsetOf(r)};
                return false;
            }
            layer->resize(done + chunk);
            int32_t* into = layer->data() + done;
            for (size_t got = 0; got < chunk;) {
                const size_t plain = readPlainNumbers(r, into + got, chunk - got);
                got += plain;
                index += static_cast<long long>(plain);
                if (plain) end = -1; // the scan takes whole tokens only
                if (got < chunk && !next(&into[got++])) return false;
            }
            done += chunk;
        }
        return true;
    }
};

// Reads everything after the open into *out, field by field in file order.
// Returns false with *why filled in. On success *dataAfterEnd is where
// something other than whitespace follows the last garbage value, or -1.
bool parseLevel(Reader& r, const struct stat& st, Level* out, Rejection* why,
                long long* dataAfterEnd) {
    const long long fileSize = static_cast<long long>(st.st_size);
    if (!readMagic(r, why)) return false;
    Numbers in{r, why};

    if (!in.next(&out->headerA) || !in.next(&out->headerB) || !in.next(&out->headerC)) return false;
    if (!in.next(&out->width)) return false;
    const long long widthAt = in.start;
    if (!in.next(&out->height)) return false;
    if (out->width < 0 || out->height < 0) {
        bool badWidth = out->width < 0;
        *why = {std::string(badWidth ? "width " : "height ") +
                    std::to_string(badWidth ? out->width : out->height) + " is negative",
                badWidth ? widthAt : in.start};
        return false;
    }
    // Every tile number takes at least a digit and a separator, so a file of
    // fileSize bytes holds at most fileSize / (2 * TILE_LAYER_COUNT) cells. This
    // bounds the allocation by the file, not by what its header claims.
    constexpr long long BYTES_PER_CELL = 2 * TILE_LAYER_COUNT;
    in.cells = static_cast<long long>(out->width) * out->height;
    if (in.cells > fileSize / BYTES_PER_CELL) {
        *why = {"width x height " + std::to_string(out->width) + " x " +
                    std::to_string(out->height) + " needs more numbers than a file of " +
                    std::to_string(fileSize) + " bytes can hold",
                widthAt};
        return false;
    }

    // A sparse file's holes read as zero bytes, which end the layer at once.
    const long long allocated = std::min(fileSize, static_cast<long long>(st.st_blocks) * 512);
    in.likelyCells = static_cast<size_t>(allocated / BYTES_PER_CELL);

    for (const TileLayerKind* layer : TILE_LAYERS_IN_FILE_ORDER)
        if (!in.layer(&(out->*layer->member))) return false;

    for (MarkerTable* table : {&out->throwers, &out->garbage})
        for (int s = 0; s < MARKER_SLOTS; s++)
            if (!in.next(&table->x[s]) || !in.next(&table->y[s]) || !in.next(&table->kind[s]))
                return false;
    // The reader stops here; what follows is looked at only to be told of.
    *dataAfterEnd = skipSpace(r) ? offsetOf(r) : -1;
    return true;
}

} // namespace

int parseLevelFile(int fd, const struct stat& st, Level* out, std::string* reason,
                   long long* offset) {
    // Zeroed once: buf[0] is the sentinel of the empty first window, and the
    // block scan past a window only ever sees bytes of earlier windows or zeros.
    std::unique_ptr<char[]> buffer(new char[READ_BUFFER_SIZE + READ_SLACK]());
    Reader reader;
    reader.fd = fd;
    reader.buf = buffer.get();

    Rejection why;
    long long dataAfterEnd = -1;
    if (!parseLevel(reader, st, out, &why, &dataAfterEnd)) {
        *reason = std::move(why.reason);
        *offset = why.offset;
        return 1;
    }
    *offset = dataAfterEnd;
    return 0;
}
