// Journals of saves in place: written whole and renamed into the private
// place before the file is touched, found again by the file's device and inode.
#include "durable/internal/save_journal.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t TRAILER = 8192;         // bytes of the trailer after the contents
constexpr size_t MAX_SAVED_PATH = 4096; // of the path, kept for a reader only
constexpr size_t COPY_BLOCK = 1 << 20;
constexpr char MAGIC[] = "level-editor journal 1\n";

std::string journalName(const struct stat& st) {
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(st.st_ino)) + ".journal";
}

// When the file came to be: tells an earlier file of the same inode from this
// one. 0 where the file system does not keep it.
long long birthOf(int fd) {
#if defined(STATX_BTIME)
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return static_cast<long long>(sx.stx_btime.tv_sec) * 1000000000LL + sx.stx_btime.tv_nsec;
#else
    (void)fd;
#endif
    return 0;
}

struct Trailer {
    // Checked at load: the journal is of this file, and whole.
    unsigned long long device, inode;
    long long birth, length;
    uint64_t checksum;
    long long oldSize; // the file's size before the save: what an interrupted one can leave
    // Recorded for a person reading the journal, never checked: the save
    // itself changes the modification time, and the path may have moved.
    long long oldModified; // ns
    std::string path;
};

long long modifiedOf(const struct stat& st) {
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Whether the file at fd can be what an interrupted save left: the old file
// untouched, or written over from its start, its room reserved first, so of a
// size from the old one to the larger of the old and the new. A file another
// program wrote since to another size is not written over; one it left within
// those sizes cannot be told apart.
bool interruptedSaveOf(const struct stat& st, const Trailer& t) {
    const long long size = static_cast<long long>(st.st_size);
    return size >= t.oldSize && size <= std::max(t.oldSize, t.length);
}

// A checksum of the contents, four lanes of eight bytes at a time so that the
// multiplications overlap: it finds a journal cut short or damaged, not a
// forger (no one else can write the place). Fed in pieces whose sizes are
// multiples of 32 bytes, but for the last.
struct Checksum {
    uint64_t lane[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull,
                        0x2545F4914F6CDD1Dull};
    uint64_t tail = 0, length = 0;
    void add(const unsigned char* p, size_t n) {
        size_t i = 0;
        for (; i + 32 <= n; i += 32)
            for (int k = 0; k < 4; k++) {
                uint64_t w;
                std::memcpy(&w, p + i + 8 * k, 8);
                lane[k] = ((lane[k] << 29 | lane[k] >> 35) ^ w) * 0xFF51AFD7ED558CCDull;
            }
        for (; i < n; i++)
            tail = ((tail << 29 | tail >> 35) ^ p[i]) * 0xC4CEB9FE1A85EC53ull;
        length += n;
    }
    uint64_t sum() const {
        return lane[0] ^ (lane[1] << 1) ^ (lane[2] << 2) ^ (lane[3] << 3) ^ tail ^ length;
    }
};

// The checksum of the first length bytes of fd, read a block at a time into a
// buffer that stays in the processor's cache (a mapping of the whole journal
// cost twice as much to set up and tear down as the copy); false when they
// cannot be read.
bool checksumOf(int fd, off_t length, uint64_t* sum) {
    std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[COPY_BLOCK]);
    if (!buf) {
        errno = ENOMEM;
        return false;
    }
    Checksum c;
    for (off_t at = 0; at < length;) {
        const size_t want = static_cast<size_t>(std::min<off_t>(length - at, COPY_BLOCK));
        size_t got = 0; // whole blocks, so that every piece but the last is a multiple of 32
        while (got < want) {
            const ssize_t n = pread(fd, buf.get() + got, want - got, at + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        c.add(buf.get(), got);
        at += static_cast<off_t>(got);
    }
    *sum = c.sum();
    return true;
}

std::string formatTrailer(const Trailer& t) {
    char head[256];
    std::snprintf(
        head, sizeof head,
        "%sdevice %llu\ninode %llu\nbirth %lld\nold %lld %lld\nlength %lld\nchecksum %016" PRIx64
        "\npath ",
        MAGIC, t.device, t.inode, t.birth, t.oldSize, t.oldModified, t.length, t.checksum);
    std::string text = head + t.path.substr(0, MAX_SAVED_PATH) + "\n";
    text.resize(TRAILER, '\n');
    return text;
}

bool parseTrailer(std::string text, Trailer* t) {
    if (text.compare(0, sizeof MAGIC - 1, MAGIC) != 0) return false;
    int used = 0;
    if (std::sscanf(
            text.c_str() + sizeof MAGIC - 1,
            "device %llu\ninode %llu\nbirth %lld\nold %lld %lld\nlength %lld\nchecksum %" SCNx64
            "\npath %n",
            &t->device, &t->inode, &t->birth, &t->oldSize, &t->oldModified, &t->length,
            &t->checksum, &used) != 7 ||
        used == 0)
        return false;
    const size_t start = sizeof MAGIC - 1 + static_cast<size_t>(used);
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    t->path = text.substr(start, end - start);
    return true;
}

struct JournalWriting {
    const FileWriter* writer;
    Trailer trailer;
    UniqueFd fd; // a second descriptor of the journal, kept for the copy
};

// The writer of the journal's temporary: the contents, then their trailer.
int writeJournalFile(int fd, const char* name, void* context, std::string* reason) {
    JournalWriting* w = static_cast<JournalWriting*>(context);
    if (w->writer->write(fd, name, w->writer->context, reason) != 0) return 1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !checksumOf(fd, st.st_size, &w->trailer.checksum)) {
        *reason = std::strerror(errno);
        return 1;
    }
    w->trailer.length = st.st_size;
    const std::string text = formatTrailer(w->trailer);
    if (pwrite(fd, text.data(), text.size(), st.st_size) != static_cast<ssize_t>(text.size())) {
        *reason = std::strerror(errno ? errno : EIO);
        return 1;
    }
    w->fd.reset(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (w->fd.get() < 0) {
        *reason = std::strerror(errno);
        return 1;
    }
    return 0;
}

} // namespace

int reserveFileRoom(int fd, off_t oldSize, off_t length) {
    if (length <= 0) return 0;
    int err = posix_fallocate(fd, 0, length);
    if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) {
        // A file system that cannot reserve: the blocks past the end are
        // written, which takes the room as surely.
        static const char zeros[1 << 16] = {};
        err = 0;
        for (off_t at = oldSize; at < length && !err;) {
            const size_t n = static_cast<size_t>(std::min<off_t>(length - at, sizeof zeros));
            const ssize_t done = pwrite(fd, zeros, n, at);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0)
                err = done < 0 ? errno : EIO;
            else
                at += done;
        }
    }
    struct stat st;
    if (err && fstat(fd, &st) == 0 && st.st_size != oldSize) {
        if (ftruncate(fd, oldSize) != 0) {
            // the old bytes are unchanged; only the size may show the attempt
        }
    }
    return err;
}

int copyFileStart(int to, int from, off_t length) {
    // In the kernel where it can (no copy through this process), else through
    // a buffer.
    // Steps of 8 MiB, each handed to the disk once copied, so that the final
    // flush waits for the last step only.
    constexpr off_t STEP = 8 << 20;
    off_t copied = 0;
    while (copied < length) {
        loff_t in = copied, out = copied;
        const ssize_t n = copy_file_range(from, &in, to, &out,
                                          static_cast<size_t>(std::min(length - copied, STEP)), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
#if defined(SYNC_FILE_RANGE_WRITE)
        sync_file_range(to, copied, n, SYNC_FILE_RANGE_WRITE); // a hint: fsync decides
#endif
        copied += n;
    }
    if (copied == length) return 0;
    std::unique_ptr<char[]> buf(new char[COPY_BLOCK]);
    for (off_t at = copied; at < length;) {
        const size_t want = static_cast<size_t>(std::min<off_t>(length - at, COPY_BLOCK));
        const ssize_t n = pread(from, buf.get(), want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                pwrite(to, buf.get() + done, static_cast<size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? errno : EIO;
            done += w;
        }
        at += n;
    }
    return 0;
}

int writeJournal(const PrivatePlace& place, int target, const char* path, const FileWriter& writer,
                 Journal* journal, std::string* reason) {
    struct stat st;
    if (fstat(target, &st) != 0) {
        *reason = std::strerror(errno);
        return 1;
    }
    JournalWriting w = {&writer, {}, UniqueFd()};
    w.trailer.device = static_cast<unsigned long long>(st.st_dev);
    w.trailer.inode = static_cast<unsigned long long>(st.st_ino);
    w.trailer.birth = birthOf(target);
    w.trailer.oldSize = st.st_size;
    w.trailer.oldModified = modifiedOf(st);
    w.trailer.path = path;
    const std::string name = journalName(st);
    if (writePrivateFile(place, name.c_str(), {writeJournalFile, &w, nullptr}, reason) != 0) {
        unlinkat(place.dir, name.c_str(), 0); // renamed, but the directory not flushed
        return 1;
    }
    journal->fd = std::move(w.fd);
    journal->dir = place.dir;
    journal->name = name;
    journal->path = place.path + "/" + name;
    journal->length = w.trailer.length;
    return 0;
}

void dropJournal(Journal* journal) {
    if (journal->dir >= 0 && !journal->name.empty()) {
        unlinkat(journal->dir, journal->name.c_str(), 0);
        fsync(journal->dir);
    }
    closeJournal(journal);
}

void closeJournal(Journal* journal) {
    journal->fd.reset();
}

JournalState findJournal(const PrivatePlace& place, int fd, Journal* journal) {
    struct stat st;
    if (place.dir < 0 || fstat(fd, &st) != 0) return NO_JOURNAL;
    const std::string name = journalName(st);
    journal->fd.reset(
        openat(place.dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (journal->fd.get() < 0) return NO_JOURNAL;
    journal->dir = place.dir;
    journal->name = name;
    journal->path = place.path + "/" + name;
    journal->length = 0;
    const int j = journal->fd.get();
    struct stat js;
    Trailer t;
    std::string text(TRAILER, '\0');
    uint64_t sum = 0;
    const long long birth = birthOf(fd);
    if (fstat(j, &js) == 0 && S_ISREG(js.st_mode) && js.st_uid == geteuid() &&
        js.st_size >= TRAILER &&
        pread(j, &text[0], TRAILER, js.st_size - TRAILER) == static_cast<ssize_t>(TRAILER) &&
        parseTrailer(text, &t) && t.device == static_cast<unsigned long long>(st.st_dev) &&
        t.inode == static_cast<unsigned long long>(st.st_ino) &&
        (t.birth == 0 || birth == 0 || t.birth == birth) && t.length == js.st_size - TRAILER &&
        checksumOf(j, t.length, &sum) && sum == t.checksum) {
        if (!interruptedSaveOf(st, t)) {
            closeJournal(journal);
            return JOURNAL_STALE;
        }
        journal->length = t.length;
        return JOURNAL_COMPLETE;
    }
    closeJournal(journal);
    return JOURNAL_INCOMPLETE;
}

int copyJournal(const Journal& journal, int fd, std::string* reason) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *reason = std::strerror(errno);
        return 1;
    }
    if (const int err = reserveFileRoom(fd, st.st_size, journal.length)) {
        *reason = std::strerror(err);
        return 1;
    }
    if (const int err = copyFileStart(fd, journal.fd.get(), journal.length)) {
        *reason = std::strerror(err);
        return 1;
    }
    if (ftruncate(fd, journal.length) != 0 || fsync(fd) != 0) {
        *reason = std::strerror(errno);
        return 1;
    }
    return 0;
}
