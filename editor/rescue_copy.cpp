#include "editor/rescue_copy.h"

#include "durable/path_parts.h"
#include "level/level_file.h"
#include "text/quote_text.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Room is left after the name for "-N" and for the temporary, whose name is
// longer than the file's.
constexpr size_t MAX_LEVEL_NAME = 200;

// LEVEL.rescue-YYYYMMDD-HHMMSS for the level's path and the time now.
static std::string rescueStem(const std::string& levelPath) {
    std::string base = splitPath(levelPath).base;
    if (base.empty()) base = "level";
    if (base.size() > MAX_LEVEL_NAME) {
        size_t cut = MAX_LEVEL_NAME;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            cut--; // not inside a UTF-8 character
        base.resize(cut);
    }
    const time_t now = std::time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, ".rescue-%Y%m%d-%H%M%S", &local);
    return base + stamp;
}

// Claims the stem in the place, or it with -2, -3, ... after it when that name
// is taken (by anything, a dangling link included), by creating it empty.
// Returns the name, or "" with *reason set.
static std::string claimRescueName(int dir, const std::string& levelPath, std::string* reason) {
    const std::string stem = rescueStem(levelPath);
    std::string name = stem;
    for (int n = 2; n < 10000; n++) {
        const int fd = createPrivateFile(dir, name.c_str());
        if (fd >= 0) {
            close(fd);
            return name;
        }
        if (errno != EEXIST) break;
        name = stem + "-" + std::to_string(n);
    }
    *reason = "cannot create " + quoteText(name) + ": " + std::strerror(errno);
    return "";
}

int writeRescueCopy(const PrivatePlace& place, Level* level, std::string* rescuePath,
                    std::string* reason) {
    std::string ignored;
    if (!reason) reason = &ignored;
    if (place.dir < 0) {
        *reason = "no private place could be used: " + place.tried;
        return 1;
    }
    const FileWriter writer = {writeLevelFile, level, nullptr};
    const std::string prefix = place.path + "/";
    // The run's file, while it is in this place and can be written.
    if (rescuePath->compare(0, prefix.size(), prefix) == 0) {
        const std::string name = rescuePath->substr(prefix.size());
        if (writePrivateFile(place, name.c_str(), writer, reason) == 0) return 0;
    }
    const std::string name = claimRescueName(place.dir, level->levelPath, reason);
    if (name.empty() || writePrivateFile(place, name.c_str(), writer, reason) != 0) {
        if (!name.empty()) unlinkat(place.dir, name.c_str(), 0); // the empty claim
        *reason = quoteText(place.path) + ": " + *reason;
        return 1;
    }
    *rescuePath = prefix + name;
    return 0;
}

int findRescuePlace(const PrivatePlace& place, const std::string& levelPath, int* directory,
                    std::string* path, std::string* name, std::string* reason) {
    if (place.dir < 0) {
        *reason = place.tried;
        return 1;
    }
    const std::string stem = rescueStem(levelPath);
    *name = stem;
    struct stat st;
    for (int n = 2; fstatat(place.dir, name->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0; n++)
        *name = stem + "-" + std::to_string(n);
    *directory = place.dir;
    *path = place.path + "/" + *name;
    return 0;
}
