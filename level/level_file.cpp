// Level files: a streaming reader over one fixed buffer and an atomic writer.
//
// The reader accepts what the standard library's "%s" and "%d " conversions
// accept (any whitespace, optional sign, leading zeros, "5-3" as two numbers)
// but checks every read: a file that ends early, holds a non-number or a number
// outside 32 bits is rejected instead of half-loaded.
#include "level/level_file.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t IO_BUFFER_SIZE = 1 << 20;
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
    char* buf;
    size_t pos, len;
    long long bufferOffset; // file offset of buf[0]
    bool atEnd;             // no bytes beyond buf[len]
    int readError;          // errno of a failed read, or 0
};

// Replaces the window with the next part of the file. Returns false at the end.
bool refill(Reader& r) {
    if (r.atEnd) return false;
    r.bufferOffset += static_cast<long long>(r.len);
    r.pos = r.len = 0;
    for (;;) {
        ssize_t n = read(r.fd, r.buf, IO_BUFFER_SIZE);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) r.readError = errno;
            r.atEnd = true;
            r.buf[0] = '\0';
            return false;
        }
        r.len = static_cast<size_t>(n);
        r.buf[r.len] = '\0';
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
        *why = {"first word is " + quoteToken(r.fd, magicAt) + ", not the magic word",
                magicAt};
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
            std::string total = index < 5 ? "the 5 header and size numbers"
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

    out->foreground.resize(static_cast<size_t>(cells));
    out->background.resize(static_cast<size_t>(cells));
    for (TileLayer* layer : {&out->foreground, &out->background})
        for (int32_t& tile : *layer)
            if (!expect(&tile)) return false;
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
    int error; // errno of the first failed write, or 0
};

void flush(Writer& w) {
    size_t done = 0;
    while (done < w.len && !w.error) {
        ssize_t n = write(w.fd, w.buf + done, w.len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            w.error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    w.len = 0;
}

// One number and its blank, as "%d " writes it.
void put(Writer& w, int32_t value) {
    if (w.len > IO_BUFFER_SIZE - 16) flush(w);
    char* p = w.buf + w.len;
    if (static_cast<uint32_t>(value) < 10) {
        *p++ = static_cast<char>('0' + value);
    } else {
        p = std::to_chars(p, w.buf + IO_BUFFER_SIZE, value).ptr;
    }
    *p++ = ' ';
    w.len = static_cast<size_t>(p - w.buf);
}

void writeLevel(Writer& w, Level* level) {
    std::memcpy(w.buf, "VORNA ", 6);
    w.len = 6;
    for (int32_t v : {level->headerA, level->headerB, level->headerC, level->width, level->height})
        put(w, v);
    for (TileLayer* layer : {&level->foreground, &level->background}) {
        for (int32_t& tile : *layer) {
            if (tile < 0) tile = 0;
            put(w, tile);
        }
    }
    for (const MarkerTable* table : {&level->throwers, &level->garbage}) {
        for (int s = 0; s < MARKER_SLOTS; s++) {
            put(w, table->x[s]);
            put(w, table->y[s]);
            put(w, table->kind[s]);
        }
    }
    flush(w);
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

    std::unique_ptr<char[]> buffer(new char[IO_BUFFER_SIZE + 1]);
    Reader reader = {fd, buffer.get(), 0, 0, 0, false, 0};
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

    std::unique_ptr<char[]> buffer(new char[IO_BUFFER_SIZE]);
    Writer writer = {fd, buffer.get(), 0, 0};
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
