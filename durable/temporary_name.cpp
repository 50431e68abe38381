// The temporary's name: the file's own when it fits, a hash of it otherwise.
#include "durable/temporary_name.h"

#include <cstdint>
#include <cstdio>

namespace {

// A hash that names the temporaries of one file name (64-bit FNV-1a).
uint64_t nameHash(const std::string& name) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

} // namespace

std::string temporaryPrefix(const std::string& base, long nameMax) {
    if (nameMax <= 0) nameMax = 255;
    std::string prefix = "." + base + ".saving-";
    if (static_cast<long>(prefix.size() + TEMPORARY_UNIQUE_LENGTH) <= nameMax) return prefix;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(nameHash(base)));
    return "." + std::string(hash) + ".saving-";
}
