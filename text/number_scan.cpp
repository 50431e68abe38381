// The block scan: token starts and shapes from bit masks of 64 bytes at a time.
#include "text/number_scan.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// What the block scan knows about the 64 bytes at p: bit i of the masks stands
// for p[i]; shortValue[i] is the value of p[i] as a digit, or of p[i] and p[i + 1]
// as two, when p[i + 1] is a digit too (meaningful only where the masks say the
// token there is one or two digits long).
struct ByteClasses {
    uint64_t space, digit;
    uint64_t comma; // in lists only, where space holds ' ', '\t', '\n' and '\r' alone
    uint64_t zero;  // in JSON lists only
    alignas(16) uint8_t shortValue[64];
};

template <NumberSeparators MODE> inline void classifyBytes(const char* p, ByteClasses* c) {
    constexpr bool LIST = MODE != NUMBERS_SPACED;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i belowTab = _mm_set1_epi8('\t' - 1), aboveReturn = _mm_set1_epi8('\r' + 1);
    const __m128i belowZero = _mm_set1_epi8('0' - 1), aboveNine = _mm_set1_epi8('9' + 1);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i tab = _mm_set1_epi8('\t'), newline = _mm_set1_epi8('\n');
    const __m128i ret = _mm_set1_epi8('\r'), commaByte = _mm_set1_epi8(',');
    c->space = c->digit = c->comma = c->zero = 0;
    for (int i = 0; i < 4; i++) {
        // Signed compares: bytes 0x80 and up are negative, neither class.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i + 1));
        __m128i space;
        if (LIST) {
            space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, tab)),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, newline), _mm_cmpeq_epi8(v, ret)));
            c->comma |=
                uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, commaByte)))}
                << (16 * i);
            if (MODE == NUMBERS_IN_JSON)
                c->zero |=
                    uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))}
                    << (16 * i);
        } else {
            const __m128i controls =
                _mm_and_si128(_mm_cmpgt_epi8(v, belowTab), _mm_cmplt_epi8(v, aboveReturn));
            space = _mm_or_si128(_mm_cmpeq_epi8(v, blank), controls);
        }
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
    c->space = c->digit = c->comma = c->zero = 0;
    for (int i = 0; i < 64; i++) {
        const unsigned char b = static_cast<unsigned char>(p[i]);
        const unsigned char n = static_cast<unsigned char>(p[i + 1]);
        c->space |= uint64_t{LIST ? isListSpace(b) : isLevelSpace(b)} << i;
        c->comma |= uint64_t{LIST && b == ','} << i;
        c->zero |= uint64_t{MODE == NUMBERS_IN_JSON && b == '0'} << i;
        c->digit |= uint64_t{isLevelDigit(b)} << i;
        c->shortValue[i] =
            static_cast<uint8_t>(isLevelDigit(n) ? (b - '0') * 10 + (n - '0') : b - '0');
    }
#endif
}

// A token of one to seven digits followed by whitespace, read as one 8-byte
// word: its value and length. False for anything else.
template <NumberSeparators MODE>
inline bool readDigitWord(const unsigned char* token, uint32_t* value, size_t* length) {
    uint64_t word;
    std::memcpy(&word, token, sizeof word);
    // Digits become 0..9; the top bit of each byte of nonDigit marks the rest.
    const uint64_t x = word ^ 0x3030303030303030ull;
    const uint64_t nonDigit =
        (((x & 0x7f7f7f7f7f7f7f7full) + 0x7676767676767676ull) | x) & 0x8080808080808080ull;
    const unsigned digits = static_cast<unsigned>(__builtin_ctzll(nonDigit | 1ull << 63)) / 8;
    constexpr bool LIST = MODE != NUMBERS_SPACED;
    // JSON has no numbers of two or more digits that start with 0.
    if (MODE == NUMBERS_IN_JSON && digits > 1 && token[0] == '0') return false;
    const unsigned char after = token[digits];
    if (digits == 0 || !(LIST ? isListSpace(after) || after == ',' : isLevelSpace(after)))
        return false;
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

// Bit i of the result is the parity of the bits of x at i and below.
inline uint64_t prefixParity(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// Token starts and the shape of each token (one digit, two digits, or other)
// come from bit masks of a whole block, so finding the next token never waits
// for the current one, and one- and two-digit tokens (nearly every tile number)
// take no branch that depends on the data. Longer numbers are read as one word.
// In a list, token starts and commas must alternate, a start first: the parity
// of the starts and commas seen so far is 1 at every good start and 0 at every
// good comma, which checks a whole block at once.
template <NumberSeparators MODE>
size_t scan(const char* bytes, size_t begin, size_t end, int32_t* out, size_t want, size_t* stop) {
    constexpr bool LIST = MODE != NUMBERS_SPACED;
    const unsigned char* const buf = reinterpret_cast<const unsigned char*>(bytes);
    size_t block = begin, count = 0;
    size_t lastEnd = begin; // just past the last value stored
    ByteClasses c;
    // begin is at whitespace or where a number begins, so a token may start there.
    uint64_t afterSpace = 1;
    uint64_t pending = 0; // in a list: all ones while a number waits for its comma
    while (block < end) {
        classifyBytes<MODE>(bytes + block, &c);
        const uint64_t sep = c.space | c.comma;
        const uint64_t inBlock = (uint64_t{1} << std::min(end - block, BLOCK_STARTS)) - 1;
        uint64_t starts = ~sep & ((sep << 1) | afterSpace) & inBlock;
        afterSpace = (sep >> (BLOCK_STARTS - 1)) & 1;
        // Tokens that are a digit and whitespace, or two digits and whitespace.
        const uint64_t oneDigit = starts & c.digit & (sep >> 1);
        const uint64_t twoDigits = starts & c.digit & (c.digit >> 1) & (sep >> 2);
        // In JSON, "05" is not a number: it goes to the word read, which says so.
        const uint64_t other =
            (starts & ~(oneDigit | twoDigits)) | (starts & c.zero & (c.digit >> 1));
        uint64_t broken = 0; // where a list first goes wrong
        if (LIST) {
            const uint64_t commas = c.comma & inBlock;
            const uint64_t parity = prefixParity(starts | commas) ^ pending;
            broken = (starts & ~parity) | (commas & parity);
            // Events past the block are masked off, so the top bit is the block's end.
            pending = uint64_t{0} - (parity >> 63);
        }
        if (!other && !broken && want - count > BLOCK_STARTS / 2) {
            // The usual block: short numbers only, and fewer than are still wanted
            // (a token takes two bytes at least).
            if (LIST && starts) {
                const unsigned top = 63 - static_cast<unsigned>(__builtin_clzll(starts));
                lastEnd = block + top + 1 + ((twoDigits >> top) & 1);
            }
            while (starts) {
                const unsigned bit = static_cast<unsigned>(__builtin_ctzll(starts));
                starts &= starts - 1;
                out[count++] = c.shortValue[bit];
            }
            block += BLOCK_STARTS;
            continue;
        }
        const uint64_t usable = broken ? (broken & -broken) - 1 : ~uint64_t{0};
        while (starts) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctzll(starts));
            starts &= starts - 1;
            if (LIST && !(usable >> bit & 1)) break;
            uint32_t value = c.shortValue[bit];
            size_t length = 1 + ((twoDigits >> bit) & 1);
            if (other >> bit & 1) {
                if (!readDigitWord<MODE>(buf + block + bit, &value, &length)) {
                    *stop = LIST ? lastEnd : block + bit;
                    return count;
                }
            }
            out[count++] = static_cast<int32_t>(value);
            lastEnd = block + bit + length;
            if (count == want) {
                *stop = lastEnd;
                return count;
            }
        }
        if (LIST && broken) {
            *stop = lastEnd;
            return count;
        }
        block += BLOCK_STARTS;
    }
    *stop = LIST ? lastEnd : std::max(begin, end);
    return count;
}

} // namespace

size_t scanShortNumbers(const char* bytes, size_t begin, size_t end, int32_t* out, size_t want,
                        size_t* stop, NumberSeparators separators) {
    switch (separators) {
    case NUMBERS_IN_A_LIST:
        return scan<NUMBERS_IN_A_LIST>(bytes, begin, end, out, want, stop);
    case NUMBERS_IN_JSON:
        return scan<NUMBERS_IN_JSON>(bytes, begin, end, out, want, stop);
    default:
        return scan<NUMBERS_SPACED>(bytes, begin, end, out, want, stop);
    }
}
