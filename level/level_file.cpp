// Level files: a streaming reader over one fixed buffer and an atomic writer.
//
// The reader accepts what the standard library's "%s" and "%d " conversions
// accept (any whitespace, optional sign, leading zeros, "5-3" as two numbers)
// but checks every read: a file that ends early, holds a non-number or a number
// outside 32 bits is rejected instead of half-loaded.
#include "level/level_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The reader's window stays in the second-level cache while it is parsed: with
// a window of a megabyte, copying the file out of the page cache alone took
// three times as long.
constexpr size_t READ_BUFFER_SIZE = 64 << 10;
// Bytes after the window that the block scan may look at: up to 64 past the
// window's last token start, plus one 8-byte word.
constexpr size_t READ_SLACK = 64 + 8;
constexpr size_t WRITE_BUFFER_SIZE = 1 << 20;
constexpr int MARKER_VALUES = 3 * MARKER_SLOTS;

bool isSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

std::string describeErrno(int err) {
    return std::strerror(err);
}

// ---------------------------------------------------------------------------
// Reading

// A window of the file in buf[0, len), followed by a NUL sentinel that is
// neither whitespace nor a digit, so the scanning loops need no bounds test and
// only look at the position when they stop.
struct Reader {
    int fd;
    char* buf; // READ_BUFFER_SIZE + READ_SLACK bytes
    size_t pos, len;
    size_t wholeEnd;        // every token that starts before it ends before it
    long long bufferOffset; // file offset of buf[0]
    bool atEnd;             // no bytes beyond buf[len]
    int readError;          // errno of a failed read, or 0
};

// Just past the window's last whitespace byte: the token that runs into the next
// window is left to the careful reader.
size_t wholeTokensEnd(const char* buf, size_t len) {
    size_t end = len;
    while (end > 0 && !isSpace(static_cast<unsigned char>(buf[end - 1])))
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
        while (isSpace(static_cast<unsigned char>(r.buf[r.pos])))
            r.pos++;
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
    if (!isDigit(static_cast<unsigned char>(r.buf[r.pos]))) return READ_NOT_NUMBER;
    // Saturates past 2^32, so a long run of digits (or of leading zeros) is fine.
    uint64_t value = 0;
    for (;;) {
        const char* p = r.buf + r.pos;
        while (isDigit(static_cast<unsigned char>(*p))) {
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

// What the block scan knows about the 64 bytes at p: bit i of the masks stands
// for p[i]; shortValue[i] is the value of p[i] as a digit, or of p[i] and p[i + 1]
// as two, when p[i + 1] is a digit too (meaningful only where the masks say the
// token there is one or two digits long).
struct ByteClasses {
    uint64_t space, digit;
    alignas(16) uint8_t shortValue[64];
};

inline void classifyBytes(const char* p, ByteClasses* c) {
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i belowTab = _mm_set1_epi8('\t' - 1), aboveReturn = _mm_set1_epi8('\r' + 1);
    const __m128i belowZero = _mm_set1_epi8('0' - 1), aboveNine = _mm_set1_epi8('9' + 1);
    const __m128i zero = _mm_set1_epi8('0');
    c->space = c->digit = 0;
    for (int i = 0; i < 4; i++) {
        // Signed compares: bytes 0x80 and up are negative, neither class.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i + 1));
        const __m128i controls =
            _mm_and_si128(_mm_cmpgt_epi8(v, belowTab), _mm_cmplt_epi8(v, aboveReturn));
        const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(v, blank), controls);
        const __m128i digit =
            _mm_and_si128(_mm_cmpgt_epi8(v, belowZero), _mm_cmplt_epi8(v, aboveNine));
        const __m128i nextDigit =
            _mm_and_si128(_mm_cmpgt_epi8(next, belowZero), _mm_cmplt_epi8(next, aboveNine));
        // d, or 10 * d + e as d + (9 * d + e) where the next byte e is a digit.
        const __m128i d = _mm_sub_epi8(v, zero), e = _mm_sub_epi8(next, zero);
        __m128i nine = _mm_add_epi8(d, d);
        nine = _mm_add_epi8(nine, nine);
        nine = _mm_add_epi8(_mm_add_epi8(nine, nine), d);
        const __m128i value = _mm_add_epi8(d, _mm_and_si128(_mm_add_epi8(nine, e), nextDigit));
        _mm_store_si128(reinterpret_cast<__m128i*>(c->shortValue + 16 * i), value);
        c->space |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(space))} << (16 * i);
        c->digit |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(digit))} << (16 * i);
    }
#else
    c->space = c->digit = 0;
    for (int i = 0; i < 64; i++) {
        const unsigned char b = static_cast<unsigned char>(p[i]);
        const unsigned char n = static_cast<unsigned char>(p[i + 1]);
        c->space |= uint64_t{isSpace(b)} << i;
        c->digit |= uint64_t{isDigit(b)} << i;
        c->shortValue[i] = static_cast<uint8_t>(isDigit(n) ? (b - '0') * 10 + (n - '0') : b - '0');
    }
#endif
}

// A token of one to seven digits followed by whitespace, read as one 8-byte
// word: its value and length. False for anything else.
inline bool readDigitWord(const unsigned char* token, uint32_t* value, size_t* length) {
    uint64_t word;
    std::memcpy(&word, token, sizeof word);
    // Digits become 0..9; the top bit of each byte of nonDigit marks the rest.
    const uint64_t x = word ^ 0x3030303030303030ull;
    const uint64_t nonDigit =
        (((x & 0x7f7f7f7f7f7f7f7full) + 0x7676767676767676ull) | x) & 0x8080808080808080ull;
    const unsigned digits = static_cast<unsigned>(__builtin_ctzll(nonDigit | 1ull << 63)) / 8;
    if (digits == 0 || !isSpace(token[digits])) return false;
    // The digits moved to the top of the word, under leading zeros, then
    // combined in pairs, fours and eights.
    uint64_t v = x << (64 - 8 * digits);
    v = ((v * 10) + (v >> 8)) & 0x00ff00ff00ff00ffull;
    v = ((v * 100) + (v >> 16)) & 0x0000ffff0000ffffull;
    v = ((v * 10000) + (v >> 32)) & 0xffffffffull;
    *value = static_cast<uint32_t>(v);
    *length = digits;
    return true;
}

// Tokens are taken from blocks of this many bytes; the byte classes cover two
// more, so that a token's second and third byte are known for every start.
constexpr size_t BLOCK_STARTS = 62;

// The usual layer numbers, quickly: stores into out[0, want) the numbers of the
// whole tokens from r.pos on that are one to seven digits and nothing else, and
// stops at the first token that is anything else (a sign, eight or more digits,
// "5-3", a non-number) or at a token that may run into the next window; that one
// is left at r.pos for readNumber, which reads every form and reports errors.
// Returns how many numbers were stored.
//
// Token starts and the shape of each token (one digit, two digits, or other)
// come from bit masks of a whole block, so finding the next token never waits
// for the current one, and one- and two-digit tokens (nearly every tile number)
// take no branch that depends on the data. Longer numbers are read as one word.
// The window's slack keeps all these reads inside the buffer.
size_t readPlainNumbers(Reader& r, int32_t* out, size_t want) {
    const unsigned char* const buf = reinterpret_cast<const unsigned char*>(r.buf);
    const size_t end = r.wholeEnd;
    size_t block = r.pos, count = 0;
    ByteClasses c;
    // r.pos is at whitespace or where a number begins, so a token may start there.
    uint64_t afterSpace = 1;
    while (block < end) {
        classifyBytes(r.buf + block, &c);
        uint64_t starts = ~c.space & ((c.space << 1) | afterSpace);
        starts &= (uint64_t{1} << std::min(end - block, BLOCK_STARTS)) - 1;
        afterSpace = (c.space >> (BLOCK_STARTS - 1)) & 1;
        // Tokens that are a digit and whitespace, or two digits and whitespace.
        const uint64_t oneDigit = starts & c.digit & (c.space >> 1);
        const uint64_t twoDigits = starts & c.digit & (c.digit >> 1) & (c.space >> 2);
        const uint64_t other = starts & ~(oneDigit | twoDigits);
        if (!other && want - count > BLOCK_STARTS / 2) {
            // The usual block: short numbers only, and fewer than are still wanted
            // (a token takes two bytes at least).
            while (starts) {
                const unsigned bit = static_cast<unsigned>(__builtin_ctzll(starts));
                starts &= starts - 1;
                out[count++] = c.shortValue[bit];
            }
            block += BLOCK_STARTS;
            continue;
        }
        while (starts) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctzll(starts));
            starts &= starts - 1;
            uint32_t value = c.shortValue[bit];
            size_t length = 1 + ((twoDigits >> bit) & 1);
            if (other >> bit & 1) {
                if (!readDigitWord(buf + block + bit, &value, &length)) {
                    r.pos = block + bit;
                    return count;
                }
            }
            out[count++] = static_cast<int32_t>(value);
            if (count == want) {
                r.pos = block + bit + length;
                return count;
            }
        }
        block += BLOCK_STARTS;
    }
    r.pos = std::max(r.pos, end);
    return count;
}

// Where a number belongs, for messages: "the foreground layer (element 3 of 8)".
std::string placeOf(long long index, long long cells) {
    auto within = [](const char* what, long long i, long long n, const char* unit) {
        return std::string(what) + " (" + unit + " " + std::to_string(i + 1) + " of " +
               std::to_string(n) + ")";
    };
    if (index < 3) return within("the header", index, 3, "value");
    if (index == 3) return "the width";
    if (index == 4) return "the height";
    index -= 5;
    if (index < cells) return within("the foreground layer", index, cells, "element");
    index -= cells;
    if (index < cells) return within("the background layer", index, cells, "element");
    index -= cells;
    if (index < MARKER_VALUES) return within("the throwers table", index, MARKER_VALUES, "value");
    index -= MARKER_VALUES;
    return within("the garbage table", index, MARKER_VALUES, "value");
}

// The text found at a place, quoted for a message: at most 24 bytes of the
// token there, with bytes that are not printable ASCII shown as \xHH.
std::string quoteToken(int fd, long long offset) {
    char raw[25];
    ssize_t n = pread(fd, raw, sizeof raw, offset);
    std::string shown;
    for (ssize_t i = 0; i < n && !isSpace(static_cast<unsigned char>(raw[i])); i++) {
        if (i == 24) {
            shown += "...";
            break;
        }
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c >= 0x20 && c < 0x7f && c != '\'' && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        }
    }
    return "'" + shown + "'";
}

// Line and column of a byte offset, counted only when a file is rejected so
// the loading loop never tracks them.
void locate(int fd, long long offset, LoadError* error) {
    error->line = 1;
    error->column = 1;
    char chunk[1 << 14];
    long long done = 0;
    while (done < offset) {
        size_t want = static_cast<size_t>(std::min<long long>(sizeof chunk, offset - done));
        ssize_t n = pread(fd, chunk, want, done);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; i++) {
            if (chunk[i] == '\n') {
                error->line++;
                error->column = 1;
            } else {
                error->column++;
            }
        }
        done += n;
    }
}

constexpr size_t LAYER_CHUNK = 16 << 10; // elements

// Room for a layer of cells numbers, without touching it yet. The pages of a
// layer of some size are mapped in one call: taking them one fault at a time
// cost more than parsing the numbers that fill them. It is a hint; when the
// system declines, the pages come one fault at a time as usual. Huge pages are
// not asked for: they made the first load in a fresh process (a user's launch)
// slower, and won only when loads followed each other.
void reserveLayer(TileLayer* layer, size_t cells) {
    layer->reserve(cells);
    const size_t bytes = cells * sizeof(int32_t);
    if (bytes < (64u << 10)) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(layer->data()) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(layer->data()) + bytes) & ~(page - 1);
    if (end <= begin) return;
#if defined(MADV_POPULATE_WRITE)
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

struct Rejection {
    std::string reason;
    long long offset; // where the reader stopped, or -1 when nothing was read
};

// Reads everything after the open into *out. Returns false with *why filled in.
bool parseLevel(Reader& r, long long fileSize, Level* out, Rejection* why) {
    // The magic: a whole token, compared on at most six bytes so that a long
    // first token is never stored anywhere.
    if (!skipSpace(r)) {
        *why = {r.readError ? "cannot read: " + describeErrno(r.readError)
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
        if (isSpace(c) || wordLen == sizeof word) break;
        word[wordLen++] = static_cast<char>(c);
        r.pos++;
    }
    if (wordLen != 5 || std::memcmp(word, "VORNA", 5) != 0) {
        *why = {"first word is " + quoteToken(r.fd, magicAt) + ", not the magic word", magicAt};
        return false;
    }

    long long cells = 0;
    long long index = 0; // numbers read so far
    long long start = 0;
    auto expect = [&](int32_t* into) {
        ReadResult result = readNumber(r, into, &start);
        if (result == READ_OK) {
            index++;
            return true;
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
            *why = {"cannot read: " + describeErrno(r.readError), offsetOf(r)};
        } else {
            *why = {"expected a number in " + place + ", found " + quoteToken(r.fd, start), start};
        }
        return false;
    };

    if (!expect(&out->headerA) || !expect(&out->headerB) || !expect(&out->headerC)) return false;
    if (!expect(&out->width)) return false;
    long long widthAt = start;
    if (!expect(&out->height)) return false;
    if (out->width < 0 || out->height < 0) {
        bool badWidth = out->width < 0;
        *why = {std::string(badWidth ? "width " : "height ") +
                    std::to_string(badWidth ? out->width : out->height) + " is negative",
                badWidth ? widthAt : start};
        return false;
    }
    // Every tile number takes at least a digit and a separator, so a file of
    // fileSize bytes holds at most fileSize / 4 cells of two layers. This bounds
    // the allocation by the file, not by what its header claims.
    cells = static_cast<long long>(out->width) * out->height;
    if (cells > fileSize / 4) {
        *why = {"width x height " + std::to_string(out->width) + " x " +
                    std::to_string(out->height) + " needs more numbers than a file of " +
                    std::to_string(fileSize) + " bytes can hold",
                widthAt};
        return false;
    }

    for (TileLayer* layer : {&out->foreground, &out->background}) {
        reserveLayer(layer, static_cast<size_t>(cells));
        // The layer grows a chunk at a time: its zero fill lands in the cache
        // just before the numbers overwrite it, instead of a pass of its own.
        for (size_t done = 0; done < static_cast<size_t>(cells);) {
            const size_t chunk = std::min(static_cast<size_t>(cells) - done, LAYER_CHUNK);
            layer->resize(done + chunk);
            int32_t* into = layer->data() + done;
            for (size_t got = 0; got < chunk;) {
                const size_t plain = readPlainNumbers(r, into + got, chunk - got);
                got += plain;
                index += static_cast<long long>(plain);
                if (got < chunk && !expect(&into[got++])) return false;
            }
            done += chunk;
        }
    }
    for (MarkerTable* table : {&out->throwers, &out->garbage})
        for (int s = 0; s < MARKER_SLOTS; s++)
            if (!expect(&table->x[s]) || !expect(&table->y[s]) || !expect(&table->kind[s]))
                return false;
    return true;
}

// ---------------------------------------------------------------------------
// Writing

struct Writer {
    int fd;
    char* buf;
    size_t len;
    int error;             // errno of the first failed write, or 0
    long long written;     // bytes handed to the file so far
    long long writingBack; // bytes whose write to disk has been started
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

// The file a path finally names, following symbolic links (also dangling ones,
// so that a link to a file not yet made is saved through).
bool resolveTarget(const std::string& path, std::string* target, std::string* reason) {
    std::string current = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        ssize_t n = readlink(current.c_str(), &link[0], link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) {
            *reason = "cannot read the symbolic link " + current;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        if (link[0] != '/') {
            size_t slash = current.rfind('/');
            if (slash != std::string::npos) link = current.substr(0, slash + 1) + link;
        }
        current = link;
    }
    *reason = "too many levels of symbolic links";
    return false;
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

int loadLevel(Level* level, const char* path, LoadError* error) {
    LoadError ignored;
    if (!error) error = &ignored;
    *error = {0, 0, ""};

    // Opened for reading and writing, as the editor will write it back: a file
    // that may not be written is not loaded. Nothing is written here.
    int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error->reason = "cannot open for reading and writing: " + describeErrno(errno);
        return 1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error->reason = "not a regular file";
        close(fd);
        return 1;
    }

    // Zeroed once, so the block scan past the window only ever sees bytes of
    // earlier windows or zeros.
    std::unique_ptr<char[]> buffer(new char[READ_BUFFER_SIZE + READ_SLACK]());
    Reader reader = {fd, buffer.get(), 0, 0, 0, 0, false, 0};
    reader.buf[0] = '\0';

    Level loaded = {};
    Rejection why;
    bool ok = parseLevel(reader, static_cast<long long>(st.st_size), &loaded, &why);
    if (ok) {
        loaded.levelPath = path;
        *level = std::move(loaded);
    } else {
        error->reason = why.reason;
        if (why.offset >= 0) locate(fd, why.offset, error);
    }
    close(fd);
    return ok ? 0 : 1;
}

int saveLevel(Level* level, const char* path, std::string* reason) {
    std::string ignored;
    if (!reason) reason = &ignored;
    reason->clear();

    std::string target;
    if (!resolveTarget(path, &target, reason)) return 1;
    std::string directory = directoryOf(target);
    std::string base =
        target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    if (base.empty()) {
        *reason = "the path names a directory";
        return 1;
    }

    // The new file takes the old one's permission bits, or the usual ones of a
    // newly created file (0666 less the umask).
    struct stat old;
    mode_t mode;
    bool replacing = stat(target.c_str(), &old) == 0;
    if (replacing) {
        if (!S_ISREG(old.st_mode)) {
            *reason = "not a regular file";
            return 1;
        }
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    std::string temporary = directory + "/." + base + ".saving-XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        *reason = "cannot create a file in " + directory + ": " + describeErrno(errno);
        return 1;
    }

    std::unique_ptr<char[]> buffer(new char[WRITE_BUFFER_SIZE]);
    Writer writer = {fd, buffer.get(), 0, 0, 0, 0};
    writeLevel(writer, level);

    int err = writer.error;
    if (!err && fchmod(fd, mode) != 0) err = errno;
    if (!err && replacing && (old.st_uid != geteuid() || old.st_gid != getegid())) {
        // Keep the owner when we may (as root).
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            // not ours to give away: the saved file is owned by us
        }
    }
    if (!err && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    if (!err && rename(temporary.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        unlink(temporary.c_str());
        *reason = describeErrno(err);
        return 1;
    }

    // The rename itself reaches the disk only with the directory.
    int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || fsync(dirFd) != 0) {
        *reason = "saved, but the directory could not be flushed to disk: " + describeErrno(errno);
        if (dirFd >= 0) close(dirFd);
        return 1;
    }
    close(dirFd);
    return 0;
}
