#include "level_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

ScratchDir::ScratchDir() {
    char pattern[] = "/tmp/level-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchDir::~ScratchDir() {
    std::string command = "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", path.c_str());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool fileExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

int countEntries(const std::string& directory) {
    DIR* dir = opendir(directory.c_str());
    if (!dir) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") count++;
    }
    closedir(dir);
    return count;
}

static std::string tableDifference(const char* name, const MarkerTable& a, const MarkerTable& b) {
    for (int s = 0; s < MARKER_SLOTS; s++) {
        if (a.x[s] != b.x[s] || a.y[s] != b.y[s] || a.kind[s] != b.kind[s])
            return std::string(name) + " slot " + std::to_string(s);
    }
    return "";
}

std::string firstDifference(const Level& a, const Level& b) {
    if (a.headerA != b.headerA || a.headerB != b.headerB || a.headerC != b.headerC) return "header";
    if (a.width != b.width || a.height != b.height) return "size";
    if (a.foreground != b.foreground) return "foreground";
    if (a.background != b.background) return "background";
    std::string table = tableDifference("throwers", a.throwers, b.throwers);
    if (table.empty()) table = tableDifference("garbage", a.garbage, b.garbage);
    if (!table.empty()) return table;
    if (a.levelPath != b.levelPath) return "levelPath";
    return "";
}

Level sentinelLevel() {
    Level level = {};
    level.headerA = 11;
    level.headerB = -22;
    level.headerC = 33;
    level.width = 2;
    level.height = 1;
    level.foreground = {5, 6};
    level.background = {7, 8};
    level.throwers = {};
    level.throwers.kind[3] = 9;
    level.garbage = {};
    for (int s = 0; s < MARKER_SLOTS; s++)
        level.garbage.x[s] = s;
    level.levelPath = "sentinel";
    return level;
}

std::string canonicalText(const Level& level) {
    std::string text = "VORNA ";
    auto put = [&](long long v) { text += std::to_string(v) + " "; };
    for (long long v : {level.headerA, level.headerB, level.headerC, level.width, level.height})
        put(v);
    for (const TileLayer* layer : {&level.foreground, &level.background})
        for (int32_t tile : *layer)
            put(tile < 0 ? 0 : tile);
    for (const MarkerTable* table : {&level.throwers, &level.garbage}) {
        for (int s = 0; s < MARKER_SLOTS; s++) {
            put(table->x[s]);
            put(table->y[s]);
            put(table->kind[s]);
        }
    }
    return text;
}

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

int runUnprivileged(int (*body)(void* context), void* context) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            _exit(125);
        _exit(body(context));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
