/*
 * Turns an input file into text for a diff: a level becomes its rows, anything else one
 * explanatory line, followed by the file's bytes where it could be opened and examined.
 * levelTextconv makes that choice by filling a Textconv, which writeTextconv receives back as its
 * context when writeConvertOutput is given it. Input that is no level therefore changes what is
 * written, while a failed read or write during the copy is an error.
 */
#include "tools/convert/level_textconv.h"

#include "durable/interrupted_save.h"
#include "durable/unique_fd.h"
#include "level/level_file.h"
#include "tools/common/level_report.h"
#include "tools/convert/convert_output.h"
#include "tools/convert/level_rows.h"
#include "tools/convert/map_write.h"
#include "tools/convert/output_forms.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

struct Textconv {
    Level level;
    bool isLevel;     // write the level's rows
    std::string line; // else this line, then the file's bytes when fd >= 0
    // Borrowed from the UniqueFd in levelTextconv, which stays open until the output is written;
    // -1 means the line stands alone.
    int fd;
};

int writeTextconv(int out, const char*, void* context, std::string* reason) {
    Textconv& t = *static_cast<Textconv*>(context);
    if (t.isLevel)
        return writeLevelForm(out, nullptr, putLevelRows, &t.level, MapSheet{"", 0, 0}, reason);
    std::unique_ptr<char[]> buffer(new char[BLOCK_SIZE]);
    BlockWriter w;
    w.fd = out;
    w.buf = buffer.get();
    putText(w, t.line);
    // From the start, whatever the reader left the offset at: a second pass
    // (a retried write) copies the same bytes again.
    char chunk[1 << 16];
    // A negative fd skips the loop, and a write error ends it early, to be reported after the
    // flush.
    for (off_t at = 0; t.fd >= 0 && !w.error;) {
        const ssize_t n = pread(t.fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *reason = std::string("cannot read the input: ") + std::strerror(errno);
            return 1;
        }
        if (n == 0) break;
        putText(w, chunk, size_t(n));
        // pread may return less than a chunk, so the offset moves by what arrived: 100000 bytes
        // can come as 65536, then 34464, then the 0 that ends the loop.
        at += n;
    }
    // Flushed before w.error is judged, because this last write can fail too.
    flushBlocks(w, true);
    if (!w.error) return 0;
    *reason = std::strerror(w.error);
    return 1;
}

std::string notALevel(const std::string& why, bool follows) {
    return "level-convert: not a level file (" + why + "); " +
           (follows ? "the file follows as it is" : "nothing follows") + "\n";
}

} // namespace

int levelTextconv(const char* inPath, const char* outPath, std::string* reason) {
    Textconv t = {};
    // 0 is a valid descriptor, so zero-initialising is not enough: without -1 a refused input
    // would be followed by a copy of standard input.
    t.fd = -1;
    struct stat st = {};
    UniqueFd opened;
    std::string why;
    if (openLevelFile(inPath, O_RDONLY, &opened, &why) != 0) {
        t.line = notALevel(why, false);
    } else if (fstat(opened.get(), &st) != 0) {
        t.line = notALevel(std::string("cannot read: ") + std::strerror(errno), false);
    } else if (const std::string journal = pendingJournal(opened.get()); !journal.empty()) {
        // A torn file may parse: never shown as the level it is not.
        t.line = "level-convert: not shown as a level (" + journalRefusal(journal) +
                 "); the file follows as it is\n";
        t.fd = opened.get();
    } else {
        LoadError error;
        // Both tests are needed: a return of 0 with error.line set means that the level loaded but
        // more data follows it, the case with an empty reason below.
        t.isLevel = readLevelIgnoringJournal(&t.level, inPath, &error) == 0 && error.line == 0;
        if (!t.isLevel) {
            t.line =
                notALevel(error.reason.empty() ? "data after the last garbage value" +
                                                     placeText(error) + ", which the editor ignores"
                                               : error.reason + placeText(error),
                          true);
            t.fd = opened.get();
        }
    }
    const int result =
        writeConvertOutput(outPath, inPath, &st, FileWriter{writeTextconv, &t, nullptr},
                           OUTPUT_FORMS[FORM_TEXTCONV].description, reason);
    return result;
}
