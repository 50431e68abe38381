// sheet_find.cpp - the working directory's Tiles.bmp, else the installed one.
#include "sheet/sheet_find.h"

#include "sheet/sheet_load.h"
#include "text/quote_text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static const char OWN_SHEET[] = "Tiles.bmp";

bool installedSheetPath(const char* installed, std::string* path, std::string* reason) {
    if (installed[0] == '/') {
        *path = installed;
        return true;
    }
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
    if (length <= 0) {
        *reason =
            std::string("cannot be found: /proc/self/exe cannot be read: ") + std::strerror(errno);
        return false;
    }
    std::string directory(self, static_cast<size_t>(length));
    // A name that fills the buffer may have been cut short.
    if (static_cast<size_t>(length) == sizeof self || directory[0] != '/') {
        *reason = "cannot be found: the program's own path is too long or not absolute";
        return false;
    }
    directory.erase(directory.rfind('/'));
    // "../share/..." from /usr/bin reads as /usr/share/..., as a user would write it.
    const char* rest = installed;
    while (std::strncmp(rest, "../", 3) == 0 && !directory.empty()) {
        directory.erase(directory.rfind('/'));
        rest += 3;
    }
    *path = directory + "/" + rest;
    return true;
}

// Only a name with nothing behind it is passed over; anything else (a file, a
// dangling link, a directory, a place that cannot be searched) is the user's.
static bool nothingThere(const char* path) {
    struct stat status;
    return lstat(path, &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

BITMAP* loadEditorSheet(const char* installed, std::string* message) {
    std::string reason;
    if (!nothingThere(OWN_SHEET)) {
        BITMAP* sheet = loadTileSheet(OWN_SHEET, &reason);
        if (!sheet) *message = std::string(OWN_SHEET) + " " + reason;
        return sheet;
    }
    char cwd[PATH_MAX];
    *message = std::string(OWN_SHEET) + " is not in the working directory" +
               (getcwd(cwd, sizeof cwd) ? " " + quoteText(cwd) : std::string()) + ", and ";
    std::string path;
    if (!installedSheetPath(installed, &path, &reason)) {
        *message += "the installed sheet " + reason;
        return nullptr;
    }
    BITMAP* sheet = loadTileSheet(path.c_str(), &reason);
    if (sheet) {
        message->clear();
        return sheet;
    }
    *message += quoteText(path) + " " + reason;
    return nullptr;
}
