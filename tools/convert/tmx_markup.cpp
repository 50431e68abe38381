// The checks pugixml does not make, on the raw text of a TMX or TSX document
// (internal/tmx_markup.h). One pass: memchr from tag to tag, the tags and
// their attribute values byte by byte.
#include "tools/convert/internal/tmx_markup.h"

#include "text/quote_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// How far the ';' that ends a reference is looked for (a character
// reference may have any number of leading zeros), and how much of a
// reference a message shows.
constexpr size_t LONGEST_REFERENCE = 4096;
constexpr size_t SHOWN_REFERENCE = 24;

std::string shownReference(std::string_view reference) {
    return quoteText(reference, QUOTE_ALWAYS, SHOWN_REFERENCE);
}

bool isDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

unsigned digitValue(char c) {
    if (c <= '9') return unsigned(c - '0');
    return unsigned((c | 0x20) - 'a' + 10);
}

// Why code is no character at all, or null. The other controls are let
// through as XML 1.1 lets their references through (Qt writes them so):
// the messages escape them where they are shown.
const char* notACharacter(uint32_t code) {
    if (code == 0) return "NUL";
    if (code >= 0xd800 && code <= 0xdfff) return "a surrogate";
    if (code > 0x10ffff) return "past U+10FFFF";
    return nullptr;
}

// The reference that starts with the '&' at text[at], checked. Returns the
// offset just past it, or 0 with *reason.
size_t checkReference(const char* text, size_t length, size_t at, std::string* reason) {
    const char* semicolon = static_cast<const char*>(
        std::memchr(text + at, ';', std::min(length - at, LONGEST_REFERENCE)));
    if (!semicolon) {
        *reason = "an '&' that starts no entity or character reference; write it as &amp;";
        return 0;
    }
    const std::string_view reference(text + at, size_t(semicolon - (text + at)) + 1);
    const std::string_view inside(text + at + 1, size_t(semicolon - (text + at)) - 1);
    if (!inside.empty() && inside[0] == '#') {
        const bool hex = inside.size() > 1 && inside[1] == 'x';
        const size_t first = hex ? 2 : 1;
        uint32_t code = 0;
        bool digits = inside.size() > first;
        for (size_t i = first; digits && i < inside.size(); i++) {
            if (!isDigit(inside[i], hex)) digits = false;
            // Past U+10FFFF the value only grows: it is held there.
            else if (code <= 0x10ffff)
                code = code * (hex ? 16 : 10) + digitValue(inside[i]);
        }
        if (!digits) {
            *reason = "the character reference " + shownReference(reference) + " is not a number";
            return 0;
        }
        if (const char* why = notACharacter(code)) {
            *reason = "the character reference " + shownReference(reference) + " is " + why +
                      ", which no document may hold";
            return 0;
        }
        return size_t(semicolon - text) + 1;
    }
    for (const char* name : {"amp", "lt", "gt", "quot", "apos"})
        if (inside == name) return size_t(semicolon - text) + 1;
    *reason = "the entity " + shownReference(reference) +
              " is not declared (XML declares only &amp; &lt; &gt; &quot; &apos;)";
    return 0;
}

// The references in text[from, to), where only text and references are.
size_t checkText(const char* text, size_t length, size_t from, size_t to, std::string* reason) {
    while (from < to) {
        const char* amp = static_cast<const char*>(std::memchr(text + from, '&', to - from));
        if (!amp) return length;
        const size_t at = size_t(amp - text);
        from = checkReference(text, length, at, reason);
        if (from == 0) return at;
    }
    return length;
}

bool startsWith(const char* text, size_t length, size_t at, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return length - at >= n && std::memcmp(text + at, prefix, n) == 0;
}

} // namespace

size_t tmxMarkupFault(const char* text, size_t length, std::string* reason) {
    const std::string_view all(text, length);
    size_t i = 0;
    while (i < length) {
        const char* lt = static_cast<const char*>(std::memchr(text + i, '<', length - i));
        const size_t tag = lt ? size_t(lt - text) : length;
        const size_t fault = checkText(text, length, i, tag, reason);
        if (fault != length) return fault;
        if (!lt) break;
        // Passed over as they are: what does not end is the parser's to report.
        static const struct {
            const char* opening;
            const char* closing;
        } passed[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
        bool passedOver = false;
        for (const auto& p : passed) {
            if (!startsWith(text, length, tag, p.opening)) continue;
            const size_t end = all.find(p.closing, tag + std::strlen(p.opening));
            if (end == std::string_view::npos) return length;
            i = end + std::strlen(p.closing);
            passedOver = true;
            break;
        }
        if (passedOver) continue;
        const bool doctype = startsWith(text, length, tag, "<!DOCTYPE");
        char quote = 0;
        size_t j = tag + 1;
        for (; j < length; j++) {
            const char c = text[j];
            if (quote) {
                if (c == quote) {
                    quote = 0;
                } else if (c == '<' && !doctype) {
                    *reason = "'<' inside an attribute value; write it as &lt;";
                    return j;
                } else if (c == '&' && !doctype) {
                    const size_t past = checkReference(text, length, j, reason);
                    if (past == 0) return j;
                    j = past - 1;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (c == '[' && doctype) {
                *reason = "a DOCTYPE with declarations of its own, which this reader does not "
                          "apply; remove them";
                return tag;
            }
        }
        i = j + 1;
    }
    return length;
}
