// An external tileset (<tileset source="tiles.tsx"/>) is read like the map
// that names it: a regular file of bounded size, opened without blocking, then
// parsed as TSX or JSON by its first byte, so that its settings meet the same
// checks as an embedded tileset's. The map chooses the name, so only a name
// Tiled gives a tileset file (.tsx, .tsj, .json) is opened at all: a map
// cannot make the tool read /etc/passwd or /proc/self/environ.
#include "tools/convert/map_json.h"
#include "tools/convert/map_tmx.h"

#include "text/quote_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/magic.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// A tileset file holds a few settings and, at most, properties of its tiles;
// one larger than this is not one Tiled wrote for a sheet.
constexpr size_t TILESET_MAX_BYTES = size_t{16} << 20;

// Whether the name ends as a Tiled tileset file's does, in any case.
bool isTilesetName(const std::string& source) {
    const size_t dot = source.rfind('.');
    const size_t slash = source.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string extension = source.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return extension == "tsx" || extension == "tsj" || extension == "json";
}

// The file's bytes into *text; 0, or 1 with *reason.
int readTilesetBytes(const std::string& path, std::string* text, std::string* reason) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return 1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *reason = "not a regular file";
        return 1;
    }
    // The kernel's files pass for regular ones (of length 0) and hold its
    // secrets, not a tileset: a link by a tileset's name to one is not read.
    struct statfs place;
    if (fstatfs(fd, &place) == 0 &&
        (place.f_type == PROC_SUPER_MAGIC || place.f_type == SYSFS_MAGIC)) {
        close(fd);
        *reason = "a file of the kernel's, not a tileset";
        return 1;
    }
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *reason = std::strerror(errno);
            close(fd);
            return 1;
        }
        if (n == 0) break;
        if (text->size() + size_t(n) > TILESET_MAX_BYTES) {
            *reason = "larger than " + std::to_string(TILESET_MAX_BYTES >> 20) + " MiB";
            close(fd);
            return 1;
        }
        text->append(chunk, size_t(n));
    }
    close(fd);
    return 0;
}

// An integer member of a JSON tileset, fallback when absent.
int tilesetInteger(const nlohmann::json& node, const std::string& place, const char* key,
                   int64_t fallback, int64_t* out, MapError* error) {
    const auto found = node.find(key);
    if (found == node.end()) {
        *out = fallback;
        return 0;
    }
    if (!found->is_number_integer())
        return mapFail(error, place + "/" + key, std::string(key) + " is not a whole number");
    *out = found->get<int64_t>();
    return 0;
}

std::string tilesetString(const nlohmann::json& node, const char* key) {
    const auto found = node.find(key);
    return found != node.end() && found->is_string() ? found->get<std::string>() : "";
}

} // namespace

// A tileset file is small (TILESET_MAX_BYTES): read whole, as a document.
int tilesetFromJson(const char* text, size_t length, const std::string& file, MapTileset* tileset,
                    MapError* error) {
    using nlohmann::json;
    json root;
    // The members of each object being read, so that one given twice is
    // refused as the map reader refuses it, not read last-wins.
    std::vector<std::unordered_set<std::string>> members;
    std::string twice;
    const json::parser_callback_t memberOnce = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) members.emplace_back();
        if (event == json::parse_event_t::object_end) members.pop_back();
        if (event == json::parse_event_t::key && twice.empty() && !members.empty() &&
            !members.back().insert(parsed.get<std::string>()).second)
            twice = parsed.get<std::string>();
        return true;
    };
    try {
        root = json::parse(text, text + length, memberOnce, false);
    } catch (const std::bad_alloc&) {
        return mapFail(error, file, "not enough memory to read the tileset");
    }
    if (root.is_discarded() || !root.is_object())
        return mapFail(error, file, "not a well-formed JSON tileset");
    if (!twice.empty())
        return mapFail(error, file,
                       "the member " + quoteText(twice, QUOTE_IF_NEEDED, MAP_SHOWN_BYTES) +
                           " is given twice in one object");
    const std::string place = file + " ";
    for (const MapTilesetField& field : MAP_TILESET_FIELDS)
        if (tilesetInteger(root, place, field.name, field.fallback, &(tileset->*field.value),
                           error) != 0)
            return 1;
    const auto offset = root.find("tileoffset");
    if (offset != root.end() && offset->is_object() &&
        (tilesetInteger(*offset, place + "/tileoffset", "x", 0, &tileset->offsetX, error) != 0 ||
         tilesetInteger(*offset, place + "/tileoffset", "y", 0, &tileset->offsetY, error) != 0))
        return 1;
    tileset->hasImage = !tilesetString(root, "image").empty();
    tileset->trans = tilesetString(root, "transparentcolor");
    return 0;
}

int readExternalTileset(const MapData& map, MapTileset* tileset, MapError* error) {
    const std::string& source = tileset->source;
    if (map.path.empty())
        return mapFail(error, tileset->place,
                       "the tileset is in the file " + quoteText(source) +
                           ", which is read only beside a map file");
    if (!isTilesetName(source))
        return mapFail(error, tileset->place,
                       "the tileset's file " + quoteText(source) +
                           " is not named as a Tiled tileset (.tsx, .tsj or .json); it is not "
                           "read");
    namespace fs = std::filesystem;
    const fs::path file = fs::path(map.path).parent_path() / source;
    std::string text, reason;
    if (readTilesetBytes(file.string(), &text, &reason) != 0)
        return mapFail(error, tileset->place,
                       "the tileset's file " + quoteText(source) + " cannot be read (" +
                           quoteText(file.string()) + ": " + reason +
                           "); save the tileset there, or embed it in the map");
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < text.size() && std::strchr(" \t\n\r", text[i]))
        i++;
    if (i < text.size() && text[i] == '<')
        return tilesetFromTsx(text.data(), text.size(), quoteText(source), tileset, error);
    if (i < text.size() && text[i] == '{')
        return tilesetFromJson(text.data(), text.size(), quoteText(source), tileset, error);
    return mapFail(error, tileset->place,
                   "the tileset's file " + quoteText(source) +
                       " is neither a TSX nor a JSON tileset");
}
