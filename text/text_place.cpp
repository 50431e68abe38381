// The line and column of a byte, counted by reading the file again.
#include "text/text_place.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

TextPlace placeInFile(int fd, long long offset) {
    TextPlace place = {1, 0};
    long long lineStart = 0; // offset of the first byte of the current line
    char chunk[1 << 16];
    long long done = 0;
    while (done < offset) {
        size_t want = static_cast<size_t>(std::min<long long>(sizeof chunk, offset - done));
        ssize_t n = pread(fd, chunk, want, done);
        if (n <= 0) break;
        const char* const end = chunk + n;
        for (const char* p = chunk; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));
             p++) {
            place.line++;
            lineStart = done + (p - chunk) + 1;
        }
        done += n;
    }
    place.column = done - lineStart + 1;
    return place;
}
