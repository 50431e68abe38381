// Journals of saves in place: written whole and renamed into the private
// place before the file is touched, found again by the file's device and inode.
#include "durable/internal/save_journal.h"

#include "durable/file_identity.h"
#include "text/quote_text.h"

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

// Whether a file of size st.st_size can be what an interrupted save left: the
// old file untouched, its room reserved (the larger of the old and the new
// length), part written over from its start, or written whole and cut to the
// new length (smaller than the old one when the save shrank the file).
bool sizeOfInterruptedSave(const struct stat& st, const Trailer& t) {
    const long long size = static_cast<long long>(st.st_size);
    return size >= std::min(t.oldSize, t.length) && size <= std::max(t.oldSize, t.length);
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
            if (n == 0) errno = EIO; // cut short while it was read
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
    // The path as it leads here from anywhere: the load checks that it still
    // leads to the file where no birth time tells one file from another.
    w.trailer.path = path;
    if (path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) w.trailer.path = std::string(cwd) + "/" + path;
    }
    const std::string name = journalName(st);
    // A journal a load kept (one it could not use) is never written over; what
    // is not a file there makes the rename fail, as it would have.
    Journal earlier;
    earlier.dir = place.dir;
    earlier.name = name;
    earlier.path = place.path + "/" + name;
    struct stat there;
    if (fstatat(place.dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(there.st_mode))
        if (const int err = keepJournalAside(&earlier)) {
            *reason = "a journal of an earlier save is kept in " + quoteText(earlier.path) +
                      " and could not be moved aside: " + std::strerror(err);
            return 1;
        }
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

namespace {

// How the bytes of the file open at fd compare with the journal's contents,
// read a block at a time: 0, or an errno.
struct FileMarks {
    bool sameAsJournal = false; // the file is the journal's contents, whole
    bool tailFits = true;       // every byte past the old size is 0 or the journal's
};

int readWhole(int fd, unsigned char* to, size_t n, off_t at) {
    for (size_t got = 0; got < n;) {
        const ssize_t r = pread(fd, to + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r < 0 ? errno : EIO;
        got += static_cast<size_t>(r);
    }
    return 0;
}

int markFile(int fd, off_t size, int journal, const Trailer& t, FileMarks* marks) {
    std::unique_ptr<unsigned char[]> file(new (std::nothrow) unsigned char[COPY_BLOCK]),
        own(new (std::nothrow) unsigned char[COPY_BLOCK]);
    if (!file || !own) return ENOMEM;
    marks->sameAsJournal = size == t.length;
    marks->tailFits = true;
    for (off_t at = 0; at < size;) {
        const size_t n = static_cast<size_t>(std::min<off_t>(size - at, COPY_BLOCK));
        const size_t inJournal =
            at < t.length ? static_cast<size_t>(std::min<off_t>(t.length - at, n)) : 0;
        if (const int err = readWhole(fd, file.get(), n, at)) return err;
        if (inJournal > 0)
            if (const int err = readWhole(journal, own.get(), inJournal, at)) return err;
        for (size_t i = 0; i < n; i++) {
            const bool same = i < inJournal && file[i] == own[i];
            if (!same) marks->sameAsJournal = false;
            if (at + static_cast<off_t>(i) >= t.oldSize && !same && file[i] != 0)
                marks->tailFits = false;
        }
        at += static_cast<off_t>(n);
    }
    return 0;
}

// Whether the path the save went through leads to the file st is of now.
bool pathLeadsTo(const std::string& path, const struct stat& st) {
    struct stat now;
    return !path.empty() && stat(path.c_str(), &now) == 0 && sameFile(now, st);
}

JournalState unusable(Journal* journal, const std::string& problem) {
    journal->problem = problem;
    closeJournal(journal);
    return JOURNAL_UNUSABLE;
}

JournalState aside(Journal* journal, JournalState state, const std::string& problem) {
    journal->problem = problem;
    closeJournal(journal);
    return state;
}

} // namespace

JournalState findJournal(const PrivatePlace& place, int fd, Journal* journal) {
    struct stat st;
    if (place.dir < 0 || fstat(fd, &st) != 0) return NO_JOURNAL;
    const std::string name = journalName(st);
    journal->dir = place.dir;
    journal->name = name;
    journal->path = place.path + "/" + name;
    journal->length = 0;
    journal->problem.clear();
    journal->fd.reset(
        openat(place.dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (journal->fd.get() < 0) {
        if (errno == ENOENT) return NO_JOURNAL;
        return unusable(journal, std::string("cannot be opened: ") + std::strerror(errno));
    }
    // A journal has its name only once it is whole: any fault from here is
    // damage or a failed read, never a journal cut short while it was written.
    const int j = journal->fd.get();
    struct stat js;
    if (fstat(j, &js) != 0)
        return unusable(journal, std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(js.st_mode)) return unusable(journal, "is not a regular file");
    if (js.st_uid != geteuid()) return unusable(journal, "belongs to another user");
    if (js.st_size < TRAILER)
        return unusable(journal, "is damaged: it is shorter than its trailer");
    std::string text(TRAILER, '\0');
    if (const int err =
            readWhole(j, reinterpret_cast<unsigned char*>(&text[0]), TRAILER, js.st_size - TRAILER))
        return unusable(journal, std::string("cannot be read: ") + std::strerror(err));
    Trailer t;
    if (!parseTrailer(text, &t)) return unusable(journal, "is damaged: its trailer cannot be read");
    if (t.length != js.st_size - TRAILER)
        return unusable(journal, "is damaged: its length is not the one its trailer records");
    uint64_t sum = 0;
    if (!checksumOf(j, t.length, &sum))
        return unusable(journal, std::string("cannot be read: ") + std::strerror(errno));
    if (sum != t.checksum) return unusable(journal, "is damaged: its checksum does not match");

    // Whole. Whether it is this file's, and the file as its save left it.
    if (t.device != static_cast<unsigned long long>(st.st_dev) ||
        t.inode != static_cast<unsigned long long>(st.st_ino))
        return aside(journal, JOURNAL_OTHER_FILE, "its trailer names another file");
    const long long birth = birthOf(fd);
    const bool born = t.birth != 0 && birth != 0;
    if (born && t.birth != birth)
        return aside(journal, JOURNAL_OTHER_FILE,
                     "it is of an earlier file that had the same inode");
    if (!sizeOfInterruptedSave(st, t))
        return aside(journal, JOURNAL_STALE, "its size is not one this save can leave");
    FileMarks marks;
    if (const int err = markFile(fd, st.st_size, j, t, &marks))
        return unusable(journal, std::string("cannot be checked: the file cannot be read: ") +
                                     std::strerror(err));
    // Past the old size an interrupted save leaves its reserved room (zeros)
    // or its own bytes; below it the file's are only ever cut to the new length.
    if (!marks.tailFits || (st.st_size < t.oldSize && !marks.sameAsJournal && !born))
        return aside(journal, JOURNAL_STALE, "its contents are not what this save can leave");
    if (!born) {
        // No birth time tells this file from an earlier one of the same inode:
        // the path must still lead to it, and the file must show the save.
        if (!pathLeadsTo(t.path, st))
            return aside(journal, JOURNAL_OTHER_FILE,
                         "the path it was saved through, " + quoteText(t.path) +
                             ", does not lead to this file, and the file system keeps no birth "
                             "times");
        // Its modification time proves nothing: such file systems keep whole
        // seconds, and a new file of the same second has the old one's.
        if (!marks.sameAsJournal && st.st_size <= t.oldSize)
            return aside(journal, JOURNAL_OTHER_FILE,
                         "the file system keeps no birth times, and nothing in the file shows "
                         "that it is the one this save was writing");
    }
    journal->length = t.length;
    return JOURNAL_COMPLETE;
}

namespace {

// The journal under the new name, never over a file there: renamed where the
// file system can refuse to replace, else linked and unlinked.
int moveWithoutReplacing(int dir, const char* from, const char* to) {
    if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (linkat(dir, from, dir, to, 0) != 0) return errno;
    if (unlinkat(dir, from, 0) != 0) {
        const int err = errno;
        unlinkat(dir, to, 0);
        return err;
    }
    return 0;
}

} // namespace

int keepJournalAside(Journal* journal) {
    const std::string stem = journal->name.substr(0, journal->name.size() - 8); // ".journal"
    for (int n = 1; n <= 1000; n++) {
        const std::string kept = stem + ".kept-" + std::to_string(n) + ".journal";
        const int err = moveWithoutReplacing(journal->dir, journal->name.c_str(), kept.c_str());
        if (err == EEXIST) continue;
        if (err) return err;
        fsync(journal->dir);
        const std::string place =
            journal->path.substr(0, journal->path.size() - journal->name.size());
        journal->name = kept;
        journal->path = place + kept;
        return 0;
    }
    return EEXIST;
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
