/*
 * Turns a list of gids into the text of a map layer, as CSV or as base64. On the base64 path the
 * gids become bytes first, are then packed as one stream if a compression is named, and only then
 * get the trailing bytes, which therefore stay uncompressed behind the stream.
 */
#include "tests/support/layer_encoding.h"

#include <zlib.h>
#include <zstd.h>

namespace {

std::string deflated(std::string bytes, bool gzip) {
    z_stream stream = {};
    // Window bits of 15 give a zlib header; adding 16, so 31, makes zlib write a gzip wrapper
    // instead.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it is asked after the init. A buffer of that
    // size lets one deflate call with Z_FINISH take the whole input.
    std::string packed(deflateBound(&stream, uLong(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(&bytes[0]);
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&packed[0]);
    stream.avail_out = uInt(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

std::string zstdPacked(const std::string& bytes) {
    std::string packed(ZSTD_compressBound(bytes.size()), '\0');
    packed.resize(ZSTD_compress(&packed[0], packed.size(), bytes.data(), bytes.size(), 19));
    return packed;
}

} // namespace

std::string base64LayerText(const std::vector<uint32_t>& gids, const std::string& compression,
                            const std::string& after) {
    std::string bytes;
    // Lowest byte first on any host: gid 0x80000001 becomes 01 00 00 80.
    for (uint32_t gid : gids)
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char(gid >> shift & 0xff);
    if (compression == "zstd")
        bytes = zstdPacked(bytes);
    else if (!compression.empty())
        bytes = deflated(bytes, compression == "gzip");
    bytes += after;
    return base64Text(bytes);
}

std::string base64Text(const std::string& bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Missing bytes of the last group count as zero. The single byte 0x41 gives group
        // 0x410000, whose top two sextets are both 16, so the text is "QQ==".
        uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) group |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) group |= uint32_t(uint8_t(bytes[i + 2]));
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += i + 1 < bytes.size() ? alphabet[group >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return text;
}

std::string csvLayerText(const std::vector<uint32_t>& gids) {
    std::string text;
    for (size_t i = 0; i < gids.size(); i++) {
        if (i) text += ',';
        text += std::to_string(gids[i]);
    }
    return text;
}
