/*
 * Lets Allegro load a bitmap from memory by giving it a table of stream callbacks over a byte
 * buffer. loadTileSheet gets checked bytes from readSheetFile and passes them to loadCheckedSheet,
 * which wraps them in a MemoryStream and runs load_bmp_pf on it. The callbacks share the stream's
 * position, and writing is refused.
 */
#include "sheet/sheet_load.h"

#include "sheet/sheet_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A read-only stream over bytes in memory.
struct MemoryStream {
    const unsigned char* data;
    // at never exceeds size; the subtractions size - at below rely on that, as they would wrap
    // otherwise.
    size_t size, at;
};

int memoryClose(void*) {
    return 0;
}

int memoryGetc(void* userdata) {
    MemoryStream* s = static_cast<MemoryStream*>(userdata);
    return s->at < s->size ? s->data[s->at++] : EOF;
}

int memoryUngetc(int c, void* userdata) {
    MemoryStream* s = static_cast<MemoryStream*>(userdata);
    // The buffer is read-only, so only the byte just read can be put back, by stepping over it
    // again.
    if (s->at == 0 || s->data[s->at - 1] != static_cast<unsigned char>(c)) return EOF;
    s->at--;
    return c;
}

long memoryRead(void* p, long n, void* userdata) {
    MemoryStream* s = static_cast<MemoryStream*>(userdata);
    if (n <= 0) return 0;
    const size_t count = std::min(static_cast<size_t>(n), s->size - s->at);
    std::memcpy(p, s->data + s->at, count);
    s->at += count;
    return static_cast<long>(count);
}

int memoryPutc(int, void*) {
    return EOF;
}

long memoryWrite(const void*, long, void*) {
    return 0;
}

// Moves forward from the current position only. A skip past the end stops at the end and fails: at
// 90 of 100 bytes, 10 succeeds and 11 returns -1.
int memorySeek(void* userdata, int offset) {
    MemoryStream* s = static_cast<MemoryStream*>(userdata);
    if (offset < 0) return -1;
    if (static_cast<size_t>(offset) > s->size - s->at) {
        s->at = s->size;
        return -1;
    }
    s->at += static_cast<size_t>(offset);
    return 0;
}

int memoryEof(void* userdata) {
    const MemoryStream* s = static_cast<const MemoryStream*>(userdata);
    return s->at >= s->size;
}

int memoryError(void*) {
    return 0;
}

const PACKFILE_VTABLE MEMORY_VTABLE = {memoryClose, memoryGetc, memoryUngetc,
                                       memoryRead,  memoryPutc, memoryWrite,
                                       memorySeek,  memoryEof,  memoryError};

} // namespace

BITMAP* loadCheckedSheet(const unsigned char* data, size_t size, std::string* reason) {
    // Lives on this stack frame, so the file must be closed before returning; memoryClose has
    // nothing to free.
    MemoryStream stream = {data, size, 0};
    PACKFILE* file = pack_fopen_vtable(&MEMORY_VTABLE, &stream);
    if (!file) {
        *reason = "cannot be read: out of memory";
        return nullptr;
    }
    BITMAP* sheet = load_bmp_pf(file, nullptr);
    pack_fclose(file);
    if (!sheet) *reason = "passed the sheet check but Allegro did not load it (out of memory?)";
    return sheet;
}

BITMAP* loadTileSheet(const char* path, std::string* reason) {
    std::vector<unsigned char> bytes;
    SheetLayout layout;
    if (readSheetFile(path, &bytes, &layout, reason) != 0) return nullptr;
    return loadCheckedSheet(bytes.data(), bytes.size(), reason);
}
