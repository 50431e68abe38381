/*
 * Turns arbitrary bytes into text that fits inside one message line. quoteText walks the input one
 * character at a time: utf8Length measures and decodes it, isHidden picks out the valid ones that
 * must still be shown as hex, and appendHex writes that form. Any departure from the input sets a
 * flag that decides the quotes at the end.
 */
#include "text/quote_text.h"

#include <cstdint>

namespace {

// The length of the valid UTF-8 character at p (1 to 4), or 0 when the bytes
// there are not one. *code is its code point.
size_t utf8Length(const unsigned char* p, size_t left, uint32_t* code) {
    const unsigned char c = p[0];
    size_t n;
    uint32_t min;
    if (c < 0x80) {
        *code = c;
        return 1;
    } else if (c >= 0xc2 && c <= 0xdf) {
        n = 2, min = 0x80, *code = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3, min = 0x800, *code = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4, min = 0x10000, *code = c & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, which would otherwise read past the end of the input when a
    // sequence is cut short.
    if (left < n) return 0;
    for (size_t i = 1; i < n; i++) {
        if ((p[i] & 0xc0) != 0x80) return 0;
        *code = (*code << 6) | (p[i] & 0x3f);
    }
    // The lead byte alone does not rule out every bad form: e0 80 af decodes to 0x2f, below the
    // 0x800 that three bytes must reach, so it is overlong and gives 0.
    if (*code < min || *code > 0x10ffff || (*code >= 0xd800 && *code <= 0xdfff)) return 0;
    return n;
}

// Characters that are valid but act on the terminal or on how a line reads.
bool isHidden(uint32_t code) {
    return code < 0x20 || code == 0x7f || (code >= 0x80 && code <= 0x9f) || code == 0x2028 ||
           code == 0x2029 || (code >= 0x202a && code <= 0x202e) ||
           (code >= 0x2066 && code <= 0x2069);
}

void appendHex(std::string* out, const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; i++) {
        const char hex[4] = {'\\', 'x', digits[p[i] >> 4], digits[p[i] & 15]};
        out->append(hex, 4);
    }
}

} // namespace

std::string quoteText(std::string_view bytes, QuoteWhen when, size_t limit) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    std::string shown;
    // Empty input counts as changed, so it comes out as '' and not as nothing.
    bool changed = size == 0;
    size_t i = 0;
    while (i < size) {
        uint32_t code = 0;
        size_t n = utf8Length(p + i, size - i, &code);
        // The limit counts input bytes, not the longer shown form; an invalid byte counts as one.
        if (i + (n ? n : 1) > limit) break;
        if (n == 0) {
            appendHex(&shown, p + i, 1);
            n = 1;
            changed = true;
        } else if (isHidden(code)) {
            appendHex(&shown, p + i, n);
            changed = true;
        } else if (code == '\\' || code == '\'') {
            shown += '\\';
            shown += char(code);
            changed = true;
        } else {
            shown.append(bytes.data() + i, n);
        }
        i += n;
    }
    if (i < size) {
        shown += "...";
        changed = true;
    }
    if (!changed && when == QUOTE_IF_NEEDED) return shown;
    return "'" + shown + "'";
}
