// layer_data_fuzzer.cpp - libFuzzer target for the tile layer decoders
// (decodeLayerData, layer_data.h): CSV, and base64 plain or compressed with
// zlib, gzip or zstd.
//
// An input is a line "FORMAT CELLS" (FORMAT one of csv, base64, zlib, gzip,
// zstd; CELLS the layer's width x height, as a map would give it) and then the
// layer's text, as it stands between <data> and </data>. What must hold (a
// failure aborts, which libFuzzer reports as a crash and saves the input):
//   - the result is 0 or 1, and 1 comes with a reason;
//   - while decoding, the memory in use never grows by more than twice the
//     text plus the largest layer text of that length can hold (deflate packs
//     1032 bytes into one, zstd 32768) and a fixed budget, whatever CELLS says;
//   - on 0 there are exactly CELLS gids, the same text is refused for one cell
//     more or one fewer, and the gids written again in the same format (with
//     our own encoder) decode to the same gids.
// Built with -fsanitize=fuzzer,address,undefined, so any read out of bounds,
// leak or undefined behaviour is a failure too.
#include "fuzz/memory_watch.h"
#include "tests/support/layer_encoding.h"
#include "tools/convert/layer_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef TileLayer Gids; // each gid's 32 bits as they are

// Room for the decoders' messages and zstd's context, with some to spare.
constexpr long long FIXED_BUDGET = 1 << 20;
// A map's width and height are each within the signed 32-bit range.
constexpr uint64_t MOST_CELLS = uint64_t(INT32_MAX) * uint64_t(INT32_MAX);

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "layer_data_fuzzer: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

struct Format {
    const char* name;
    const char *encoding, *compression; // as the layer's attributes name them
    long long bytesPerByte;             // the most a byte of the decoded base64 can give
};
const Format FORMATS[] = {
    {"csv", "csv", "", 0},
    {"base64", "base64", "", 1},
    {"zlib", "base64", "zlib", 1032},
    {"gzip", "base64", "gzip", 1032},
    {"zstd", "base64", "zstd", 32768},
};

bool isCsv(const Format& format) {
    return std::strcmp(format.encoding, "csv") == 0;
}

int decode(const Format& format, const char* text, size_t length, uint64_t cells, Gids* gids,
           std::string* reason) {
    return decodeLayerData(text, length, format.encoding, format.compression, cells, gids, reason);
}

// The gids as Tiled writes them in this format, by our own encoder.
std::string encoded(const Format& format, const Gids& gids) {
    const std::vector<uint32_t> raw(gids.begin(), gids.end());
    return isCsv(format) ? csvLayerText(raw) : base64LayerText(raw, format.compression);
}

// The memory a text of this length may justify.
long long memoryBound(const Format& format, size_t length) {
    const long long n = static_cast<long long>(length);
    const long long layer =
        isCsv(format) ? 4 * (n / 2 + 1) : (n / 4 * 3 + 3) * format.bytesPerByte + 131072;
    return 2 * n + layer + FIXED_BUDGET;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* input = reinterpret_cast<const char*>(data);
    const char* lineEnd = static_cast<const char*>(std::memchr(input, '\n', size));
    if (!lineEnd) return 0;
    const char* space = static_cast<const char*>(std::memchr(input, ' ', size_t(lineEnd - input)));
    if (!space) return 0;
    const Format* format = nullptr;
    for (const Format& f : FORMATS)
        if (size_t(space - input) == std::strlen(f.name) &&
            std::memcmp(input, f.name, size_t(space - input)) == 0)
            format = &f;
    if (!format) return 0;
    uint64_t cells = 0;
    for (const char* c = space + 1; c < lineEnd; c++) {
        if (*c < '0' || *c > '9' || cells > MOST_CELLS / 10) return 0;
        cells = cells * 10 + uint64_t(*c - '0');
    }
    if (cells > MOST_CELLS) return 0;
    const char* text = lineEnd + 1;
    const size_t length = size - size_t(text - input);

    Gids gids;
    std::string reason;
    startMemoryWatch();
    const int result = decode(*format, text, length, cells, &gids, &reason);
    const long long peakInUse = stopMemoryWatch();
    if (peakInUse > memoryBound(*format, length))
        fail("decoding used more memory than the text justifies",
             std::to_string(peakInUse) + " bytes for " + std::to_string(length) + " of " +
                 format->name);
    if (result == 1) {
        if (reason.empty()) fail("a refused layer gives no reason");
        return 0;
    }
    if (result != 0) fail("the decoder returned neither 0 nor 1", std::to_string(result));
    if (gids.size() != cells) fail("an accepted layer does not hold exactly its cells");

    Gids other;
    if (decode(*format, text, length, cells + 1, &other, &reason) == 0)
        fail("the same text is accepted for one cell more");
    if (cells > 0 && decode(*format, text, length, cells - 1, &other, &reason) == 0)
        fail("the same text is accepted for one cell fewer");

    const std::string again = encoded(*format, gids);
    Gids back;
    if (decode(*format, again.data(), again.size(), cells, &back, &reason) != 0)
        fail("the layer written again is refused", reason);
    if (back != gids) fail("the layer written again decodes to other gids");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!installMemoryWatch()) fail("cannot install the allocation hooks");
    return 0;
}
