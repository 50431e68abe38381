// Blocks of text out to a file or a string: what the writers of a level's
// forms share with saveLevel.
#include "level/number_text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Bytes between two starts of writing back to disk.
constexpr long long WRITE_BACK_STEP = 8 << 20;

} // namespace

void flushBlocks(BlockWriter& w, bool all) {
    constexpr size_t PAGE = 4096;
    const size_t out = all ? w.len : w.len / PAGE * PAGE;
    if (w.fd < 0) {
        if (!w.error) w.text->append(w.buf, out);
    } else {
        size_t done = 0;
        while (done < out && !w.error) {
            const ssize_t n = write(w.fd, w.buf + done, out - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                w.error = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    w.written += static_cast<long long>(out);
    std::memmove(w.buf, w.buf + out, w.len - out);
    w.len -= out;
#if defined(SYNC_FILE_RANGE_WRITE)
    // The disk starts on what is written while the rest is still being
    // formatted, so the final fsync waits only for the tail.
    if (w.fd >= 0 && !w.error && w.written - w.writingBack >= WRITE_BACK_STEP) {
        sync_file_range(w.fd, w.writingBack, w.written - w.writingBack, SYNC_FILE_RANGE_WRITE);
        w.writingBack = w.written;
    }
#endif
}

void putText(BlockWriter& w, const char* text, size_t length) {
    while (length > 0) {
        if (w.len == BLOCK_SIZE) flushBlocks(w);
        const size_t n = std::min(length, BLOCK_SIZE - w.len);
        std::memcpy(w.buf + w.len, text, n);
        w.len += n;
        text += n;
        length -= n;
    }
}
