// quote_text.h - the one way a name or a piece of file content goes into a message.
//
// Every message of the editor and the tools that shows a path, a file name, an
// option the user typed or text read from a file passes it through quoteText(), so
// that no such text can end a line early (a forged "ok" verdict after a
// newline), drive the terminal (ESC, C1 controls) or hide itself (a NUL that
// cuts a C string short, bytes that are not UTF-8, bidi overrides).
//
// quoteText(bytes, when, limit) returns bytes as a message shows them:
//   - a byte of a C0 control (0x00-0x1f), DEL, a byte that is not part of
//     valid UTF-8 (stray continuation bytes, overlong forms, surrogates,
//     beyond U+10FFFF, a sequence cut short) and each byte of the UTF-8 form of
//     a C1 control (U+0080-U+009F), a line or paragraph separator (U+2028,
//     U+2029) or a bidi control (U+202A-U+202E, U+2066-U+2069) is shown as
//     \xHH (two lower-case hex digits);
//   - a backslash is shown as \\ and a single quote as \';
//   - everything else (printable ASCII, the rest of valid UTF-8) is kept.
// With QUOTE_IF_NEEDED (names: paths, layer names, options) the result is the
// bytes unchanged when nothing had to be shown otherwise and they are not
// empty, else the shown form in single quotes: "a.txt", "'a\x0ab.txt'", "''".
// With QUOTE_ALWAYS (content quoted as such: a token, an attribute's value)
// the shown form is always in single quotes. So a bare name never holds a
// backslash, and a quoted one reads back byte for byte.
//
// At most limit bytes of the input are shown, whole UTF-8 characters only;
// when more follow, "..." closes the shown text (inside the quotes).
//
// No failure, no state; safe on any bytes, including NUL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum QuoteWhen { QUOTE_IF_NEEDED, QUOTE_ALWAYS };

std::string quoteText(std::string_view bytes, QuoteWhen when = QUOTE_IF_NEEDED,
                      size_t limit = std::string_view::npos);
