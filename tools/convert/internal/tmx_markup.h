// tmx_markup.h - what pugixml reads leniently in a TMX or TSX document and a
// conforming XML parser refuses (map_tmx_read.cpp's own; nothing else
// includes it).
//
// tmxMarkupFault(text, length, reason)
//   Looks at the raw text before it is parsed: a '<' inside an attribute
//   value, an '&' that does not start one of XML's five entities (&amp; &lt;
//   &gt; &quot; &apos;) or a character reference, a character reference to no
//   character (NUL, a surrogate, past U+10FFFF; other controls pass, as XML
//   1.1 and Qt's writer have them), and a DOCTYPE with
//   declarations of its own (entities pugixml would leave unexpanded).
//   Comments, CDATA sections and processing instructions are passed over as
//   they are; what does not end is left for the parser to report. Returns the
//   offset of the first fault with *reason set ("'<' inside an attribute
//   value"), or length when there is none. The text between tags (a layer's
//   data) is only searched with memchr for '<' and '&': nothing per cell.
#pragma once

#include <cstddef>
#include <string>

size_t tmxMarkupFault(const char* text, size_t length, std::string* reason);
