#include "tools/convert/layer_data.h"

#include "level/page_commit.h"
#include "text/number_scan.h"
#include "text/quote_text.h"
#include "tools/convert/map_level.h"

#include <algorithm>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Deflate never packs more than 1032 bytes into one; with room for the zlib or
// gzip header and trailer, no stream of n bytes inflates past this.
uint64_t mostInflated(size_t compressed) {
    return 1032 * uint64_t(compressed) + 1032;
}

// A zstd block of 4 bytes (its 3-byte header and one byte to repeat) gives at
// most 128 KiB, the largest block: no stream of n bytes decodes past this.
uint64_t mostZstdOutput(size_t compressed) {
    return uint64_t(ZSTD_BLOCKSIZE_MAX) / 4 * uint64_t(compressed) + ZSTD_BLOCKSIZE_MAX;
}

int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Whitespace is skipped anywhere; '=' pads only the end.
int decodeBase64(const char* text, size_t length, std::vector<unsigned char>* bytes,
                 std::string* reason) {
    size_t symbols = 0, padding = 0;
    for (size_t i = 0; i < length; i++) {
        if (isSpace(text[i])) continue;
        if (text[i] == '=') {
            padding++;
            continue;
        }
        if (padding || base64Value(static_cast<unsigned char>(text[i])) < 0) {
            *reason =
                "the base64 data holds a character that is not base64 at byte " + std::to_string(i);
            return 1;
        }
        symbols++;
    }
    if ((symbols + padding) % 4 != 0 || padding > 2 || symbols % 4 == 1) {
        *reason = "the base64 data's length is not a whole number of 4-character groups";
        return 1;
    }
    bytes->clear();
    bytes->reserve(symbols * 3 / 4);
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < length; i++) {
        const int v = base64Value(static_cast<unsigned char>(text[i]));
        if (v < 0) continue;
        bits = (bits << 6) | uint32_t(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes->push_back(static_cast<unsigned char>(bits >> held));
        }
    }
    return 0;
}

// How far inflating went: zlib's last result and the bytes taken and given;
// outDone is past the layer's bytes when the data inflates past them.
struct Inflated {
    int result;
    size_t inDone, outDone;
};

// The stream through zlib into out[0, outTotal), one call per step of at most
// 1 GiB each way, as zlib counts in 32 bits.
Inflated inflateInSteps(z_stream* stream, const std::vector<unsigned char>& in, unsigned char* out,
                        size_t outTotal) {
    size_t inDone = 0, outDone = 0;
    int result = Z_OK;
    constexpr size_t STEP = size_t(1) << 30;
    // An empty layer still has a stream to end; one spare byte of output shows
    // data that inflates past the layer.
    unsigned char spare;
    while (result == Z_OK) {
        stream->next_in = const_cast<unsigned char*>(in.data()) + inDone;
        stream->avail_in = uInt(std::min(in.size() - inDone, STEP));
        const bool full = outDone == outTotal;
        stream->next_out = full ? &spare : out + outDone;
        stream->avail_out = full ? 1 : uInt(std::min(outTotal - outDone, STEP));
        const size_t inBefore = stream->avail_in, outBefore = stream->avail_out;
        result = inflate(stream, Z_NO_FLUSH);
        inDone += inBefore - stream->avail_in;
        if (!full) outDone += outBefore - stream->avail_out;
        if (full && stream->avail_out == 0) {
            result = Z_BUF_ERROR;
            outDone = outTotal + 1;
            break;
        }
        if (result == Z_BUF_ERROR && inBefore == stream->avail_in && outBefore == stream->avail_out)
            break; // no progress: the data ends before its stream does
        if (result == Z_BUF_ERROR) result = Z_OK;
    }
    return {result, inDone, outDone};
}

int inflateExactly(const std::vector<unsigned char>& in, bool gzip, TileLayer* gids, uint64_t cells,
                   std::string* reason) {
    const char* const kind = gzip ? "gzip" : "zlib";
    if (cells * 4 > mostInflated(in.size())) {
        *reason = std::string("the ") + kind + " data of " + std::to_string(in.size()) +
                  " bytes cannot hold the " + std::to_string(cells) + " cells of the layer";
        return 1;
    }
    roomForCells(gids, cells);
    z_stream stream = {};
    if (inflateInit2(&stream, gzip ? 15 + 16 : 15) != Z_OK) {
        *reason = "cannot start zlib";
        return 1;
    }
    const size_t outTotal = size_t(cells) * 4;
    const Inflated done =
        inflateInSteps(&stream, in, reinterpret_cast<unsigned char*>(gids->data()), outTotal);
    inflateEnd(&stream);
    if (done.outDone > outTotal) {
        *reason = std::string("the ") + kind + " data inflates to more than the " +
                  std::to_string(cells) + " cells of the layer";
        return 1;
    }
    if (done.result != Z_STREAM_END) {
        *reason = std::string("the ") + kind + " data is not a whole " + kind + " stream" +
                  (stream.msg ? std::string(" (") + stream.msg + ")" : std::string());
        return 1;
    }
    if (done.inDone != in.size()) {
        *reason = std::string("bytes follow the end of the ") + kind + " stream";
        return 1;
    }
    if (done.outDone != outTotal) {
        *reason = std::string("the ") + kind + " data holds " + std::to_string(done.outDone / 4) +
                  " cells, not the " + std::to_string(cells) + " of the layer";
        return 1;
    }
    return 0;
}

// zstd frames (Tiled writes one) decoded in one call into exactly cells * 4
// bytes: zstd says when they hold more. A size a frame declares is checked
// before the buffer is made, so that a header alone cannot make it.
int decompressZstdExactly(const std::vector<unsigned char>& in, TileLayer* gids, uint64_t cells,
                          std::string* reason) {
    const uint64_t outTotal = cells * 4;
    if (outTotal > mostZstdOutput(in.size())) {
        *reason = "the zstd data of " + std::to_string(in.size()) + " bytes cannot hold the " +
                  std::to_string(cells) + " cells of the layer";
        return 1;
    }
    const unsigned long long declared = ZSTD_getFrameContentSize(in.data(), in.size());
    if (declared == ZSTD_CONTENTSIZE_ERROR) {
        *reason = "the zstd data does not start with a zstd frame";
        return 1;
    }
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared > outTotal) {
        *reason = "the zstd data inflates to more than the " + std::to_string(cells) +
                  " cells of the layer";
        return 1;
    }
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (!context) {
        *reason = "cannot start zstd";
        return 1;
    }
    roomForCells(gids, cells);
    const size_t done =
        ZSTD_decompressDCtx(context, gids->data(), size_t(outTotal), in.data(), in.size());
    ZSTD_freeDCtx(context);
    if (ZSTD_isError(done)) {
        if (ZSTD_getErrorCode(done) == ZSTD_error_dstSize_tooSmall)
            *reason = "the zstd data inflates to more than the " + std::to_string(cells) +
                      " cells of the layer";
        else
            *reason = std::string("the zstd data is not a whole zstd stream (") +
                      ZSTD_getErrorName(done) + ")";
        return 1;
    }
    if (done != outTotal) {
        *reason = "the zstd data holds " + std::to_string(done / 4) + " cells, not the " +
                  std::to_string(cells) + " of the layer";
        return 1;
    }
    return 0;
}

// Gids are stored little-endian whatever the machine.
void gidsInOrder(TileLayer* gids) {
    for (int32_t& gid : *gids) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&gid);
        gid = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                      uint32_t(b[3]) << 24);
    }
}

} // namespace

void roomForCells(TileLayer* gids, uint64_t cells) {
    gids->clear();
    gids->resize(size_t(cells));
}

namespace {

// Where the block scan of CSV data stops: at the last separator that leaves it
// its slack inside the text.
size_t csvScanEnd(const char* text, size_t length) {
    size_t scanEnd = length > NUMBER_SCAN_SLACK ? length - NUMBER_SCAN_SLACK : 0;
    while (scanEnd > 0 && !isSpace(text[scanEnd - 1]) && text[scanEnd - 1] != ',')
        scanEnd--;
    return scanEnd;
}

// The run of short numbers at *p into out[*count...], committing the pages of
// the layer ahead of it; *p and *count are moved past what it stored. Returns
// how many it stored: none where the run starts with anything else.
inline size_t scanCsvRun(const char* text, size_t scanEnd, const unsigned char** p, int32_t* out,
                         uint64_t cells, uint64_t* count, uint64_t* committed) {
    const unsigned char* const begin = reinterpret_cast<const unsigned char*>(text);
    if (*count >= *committed) {
        *committed = std::min<uint64_t>(cells, *count + COMMIT_STEP_BYTES / sizeof(int32_t));
        commitPages(out + *count, out + *committed);
    }
    size_t stop;
    const size_t n = scanShortNumbers(text, size_t(*p - begin), scanEnd, out + *count,
                                      size_t(*committed - *count), &stop, NUMBERS_IN_A_LIST);
    if (n > 0) {
        *count += n;
        *p = begin + stop;
    }
    return n;
}

// One gid at *p, after any spaces, its digits summed without a look at the
// length until they end; *p is left after it. Returns 0, or 1 with *reason.
inline int readCsvGid(const unsigned char* begin, const unsigned char* end,
                      const unsigned char** at, uint32_t* gid, std::string* reason) {
    const unsigned char* p = *at;
    while (p < end && isSpace(char(*p)))
        p++;
    unsigned digit = p < end ? unsigned(*p) - '0' : 10;
    if (digit > 9) {
        *reason =
            "the CSV data holds something other than a gid at byte " + std::to_string(p - begin);
        return 1;
    }
    uint64_t value = digit;
    while (++p < end && (digit = unsigned(*p) - '0') <= 9) {
        value = value * 10 + digit;
        if (value > UINT32_MAX) {
            *reason =
                "a gid in the CSV data is above 4294967295, at byte " + std::to_string(p - begin);
            return 1;
        }
    }
    *at = p;
    *gid = uint32_t(value);
    return 0;
}

} // namespace

int decodeCsvGids(const char* text, size_t length, uint64_t cells, TileLayer* gids,
                  std::string* reason) {
    // Each cell takes a digit and, but for the last, a comma.
    if (cells > 0 && (cells - 1) * 2 + 1 > length) {
        *reason =
            "the CSV data is too short for the " + std::to_string(cells) + " cells of the layer";
        return 1;
    }
    roomForCells(gids, cells);
    // Pointers and the count in registers.
    const unsigned char* const begin = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = begin + length;
    const unsigned char* p = begin;
    int32_t* const out = gids->data();
    uint64_t count = 0;
    while (p < end && isSpace(char(*p)))
        p++;
    if (cells == 0 && p == end) return 0;
    // The block scan takes the runs of short numbers; readCsvGid reads the
    // rest, and the loop goes on from each run as after any number.
    const size_t scanEnd = csvScanEnd(text, length);
    uint64_t committed = 0; // cells whose pages are mapped
    for (;;) {
        if (size_t(p - begin) >= scanEnd || count >= cells ||
            scanCsvRun(text, scanEnd, &p, out, cells, &count, &committed) == 0) {
            uint32_t gid;
            if (readCsvGid(begin, end, &p, &gid, reason) != 0) return 1;
            if (count == cells) {
                *reason = "the CSV data holds more than the " + std::to_string(cells) +
                          " cells of the layer";
                return 1;
            }
            out[count++] = int32_t(gid);
        }
        while (p < end && isSpace(char(*p)))
            p++;
        if (p == end) break;
        if (*p != ',') {
            *reason = "the CSV data holds something other than a comma at byte " +
                      std::to_string(p - begin);
            return 1;
        }
        p++;
    }
    if (count != cells) {
        *reason = "the CSV data holds " + std::to_string(count) + " cells, not the " +
                  std::to_string(cells) + " of the layer";
        return 1;
    }
    return 0;
}

int decodeBase64Gids(const char* text, size_t length, const std::string& compression,
                     uint64_t cells, TileLayer* gids, std::string* reason) {
    if (compression != "" && compression != "zlib" && compression != "gzip" &&
        compression != "zstd") {
        *reason = "compression " + quoteText(compression, QUOTE_ALWAYS, MAP_SHOWN_BYTES) +
                  " is not one of zlib, gzip and zstd";
        return 1;
    }
    // Base64 packs 3 bytes in 4 characters: too short a text is refused before
    // its bytes are decoded.
    if (compression.empty() && cells * 4 > length / 4 * 3 + 3) {
        *reason =
            "the base64 data is too short for the " + std::to_string(cells) + " cells of the layer";
        return 1;
    }
    std::vector<unsigned char> bytes;
    if (decodeBase64(text, length, &bytes, reason) != 0) return 1;
    // Tiled writes an empty layer as no data at all, not as an empty stream.
    if (cells == 0 && bytes.empty()) {
        gids->clear();
        return 0;
    }
    if (compression.empty()) {
        if (bytes.size() != cells * 4) {
            *reason = "the base64 data holds " + std::to_string(bytes.size()) +
                      " bytes, not the 4 for each of the " + std::to_string(cells) +
                      " cells of the layer";
            return 1;
        }
        roomForCells(gids, cells);
        if (cells)
            std::copy(bytes.begin(), bytes.end(), reinterpret_cast<unsigned char*>(gids->data()));
    } else if (compression == "zstd") {
        if (decompressZstdExactly(bytes, gids, cells, reason) != 0) return 1;
    } else if (inflateExactly(bytes, compression == "gzip", gids, cells, reason) != 0) {
        return 1;
    }
    gidsInOrder(gids);
    return 0;
}

int decodeLayerData(const char* text, size_t length, const std::string& encoding,
                    const std::string& compression, uint64_t cells, TileLayer* gids,
                    std::string* reason) {
    if (encoding == "csv") {
        if (!compression.empty()) {
            *reason = "compression with CSV encoding";
            return 1;
        }
        return decodeCsvGids(text, length, cells, gids, reason);
    }
    if (encoding == "base64")
        return decodeBase64Gids(text, length, compression, cells, gids, reason);
    *reason = "encoding " + quoteText(encoding, QUOTE_ALWAYS, MAP_SHOWN_BYTES) +
              " is not one of csv and base64";
    return 1;
}
