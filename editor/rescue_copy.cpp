#include "editor/rescue_copy.h"

#include "level/level_file.h"
#include "level/quote_text.h"
#include "level/replace_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Room is left after the name for "-N" and for saveLevel's temporary, whose
// name is longer than the file's.
constexpr size_t MAX_LEVEL_NAME = 200;

static std::vector<std::string> rescueDirectories() {
    std::vector<std::string> places;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') places.push_back(std::string(state) + "/level-editor");
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') places.push_back(std::string(home) + "/.local/state/level-editor");
    const char* tmp = std::getenv("TMPDIR");
    const std::string shared = tmp && tmp[0] == '/' ? tmp : "/tmp";
    places.push_back(shared + "/level-editor-" + std::to_string(geteuid()));
    return places;
}

// Makes the directory and any missing parent, each with mode 0700; then the
// directory itself must be one that only this user can change.
static int privateDirectory(const std::string& directory, std::string* reason) {
    for (size_t end = 1; end <= directory.size(); end++) {
        if (end < directory.size() && directory[end] != '/') continue;
        const std::string prefix = directory.substr(0, end);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            *reason = "cannot create " + quoteText(prefix) + ": " + std::strerror(errno);
            return 1;
        }
    }
    struct stat st;
    if (lstat(directory.c_str(), &st) != 0) {
        *reason = quoteText(directory) + ": " + std::strerror(errno);
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        *reason = quoteText(directory) + " is not a directory";
        return 1;
    }
    if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *reason = quoteText(directory) + " is not the user's own private directory";
        return 1;
    }
    return 0;
}

// LEVEL.rescue-YYYYMMDD-HHMMSS in the directory, or with -2, -3, ... after it
// when that name is taken (by anything, a dangling link included).
static std::string freeRescuePath(const std::string& directory, const std::string& levelPath) {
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
    const std::string name = directory + "/" + base + stamp;
    std::string path = name;
    struct stat st;
    for (int n = 2; lstat(path.c_str(), &st) == 0; n++)
        path = name + "-" + std::to_string(n);
    return path;
}

int writeRescueCopy(Level* level, std::string* rescuePath, std::string* reason) {
    std::string failures;
    auto failed = [&failures](const std::string& why) {
        if (!failures.empty()) failures += "; ";
        failures += why;
    };
    if (!rescuePath->empty()) {
        std::string why;
        if (saveLevel(level, rescuePath->c_str(), &why) == 0) return 0;
        failed(quoteText(*rescuePath) + ": " + why);
    }
    for (const std::string& directory : rescueDirectories()) {
        std::string why;
        if (privateDirectory(directory, &why) != 0) {
            failed(why);
            continue;
        }
        const std::string path = freeRescuePath(directory, level->levelPath);
        if (saveLevel(level, path.c_str(), &why) == 0) {
            *rescuePath = path;
            return 0;
        }
        failed(quoteText(directory) + ": " + why);
    }
    if (reason) *reason = failures;
    return 1;
}

int findRescuePlace(const std::string& levelPath, int* directory, std::string* path,
                    std::string* name, std::string* reason) {
    std::string failures;
    for (const std::string& place : rescueDirectories()) {
        std::string why;
        if (privateDirectory(place, &why) == 0) {
            const int fd = open(place.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                *directory = fd;
                *path = freeRescuePath(place, levelPath);
                *name = path->substr(place.size() + 1);
                return 0;
            }
            why = quoteText(place) + ": " + std::strerror(errno);
        }
        if (!failures.empty()) failures += "; ";
        failures += why;
    }
    *reason = failures;
    return 1;
}
