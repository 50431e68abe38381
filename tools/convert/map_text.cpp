// Text a map may hold: UTF-8 without control characters, checked 64 bytes (SSE2)
// or a word at a time where it is plain ASCII, as nearly all of a map is.
#include "tools/convert/map_text.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr uint64_t HIGHS = 0x8080808080808080ull;

// Whether all eight bytes are ASCII from U+0020 to U+007E.
bool plainWord(uint64_t w) {
    const uint64_t below = (w - 0x20 * ONES) & ~w; // a byte below 0x20 sets its high bit
    const uint64_t del = ((w ^ 0x7f * ONES) - ONES) & ~(w ^ 0x7f * ONES); // a byte 0x7f
    return ((w | below | del) & HIGHS) == 0;
}

// Whether all 64 bytes at p are ASCII from U+0020 to U+007E.
bool plainBlock(const char* p) {
#if defined(__SSE2__)
    // Signed compares: bytes 0x80 and up are negative, below 0x20.
    const __m128i belowSpace = _mm_set1_epi8(0x1f), del = _mm_set1_epi8(0x7f);
    __m128i plain = _mm_set1_epi8(-1);
    for (int k = 0; k < 4; k++) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        plain = _mm_and_si128(plain,
                              _mm_and_si128(_mm_cmpgt_epi8(v, belowSpace), _mm_cmplt_epi8(v, del)));
    }
    return _mm_movemask_epi8(plain) == 0xffff;
#else
    for (int k = 0; k < 8; k++) {
        uint64_t w;
        std::memcpy(&w, p + 8 * k, 8);
        if (!plainWord(w)) return false;
    }
    return true;
#endif
}

bool goodControl(unsigned char c, bool lineControls) {
    if (c >= 0x20 && c != 0x7f) return true;
    return lineControls && (c == '\t' || c == '\n' || c == '\r' || c == 0x7f);
}

} // namespace

size_t firstBadTextByte(const char* text, size_t length, bool lineControls) {
    size_t i = 0;
    while (i < length) {
        if (i + 64 <= length && plainBlock(text + i)) {
            i += 64;
            continue;
        }
        if (i + 8 <= length) {
            uint64_t w;
            std::memcpy(&w, text + i, 8);
            if (plainWord(w)) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (!goodControl(c, lineControls)) return i;
            i++;
            continue;
        }
        const size_t extra = c >= 0xc2 && c <= 0xdf   ? 1
                             : c >= 0xe0 && c <= 0xef ? 2
                             : c >= 0xf0 && c <= 0xf4 ? 3
                                                      : 0;
        if (extra == 0 || i + extra >= length) return i;
        uint32_t code = c & (0x7fu >> (extra + 1));
        for (size_t k = 1; k <= extra; k++) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xc0) != 0x80) return i;
            code = code << 6 | (d & 0x3f);
        }
        const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (code < least[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return i;
        i += extra + 1;
    }
    return length;
}
