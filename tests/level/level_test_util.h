// Small helpers for the level tests: scratch directories and whole-file I/O on
// the real file system, and a record comparison that names the first
// difference.
#pragma once

#include "level/level.h"

#include <string>

// A fresh directory under /tmp, removed with everything in it by the destructor.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
int countEntries(const std::string& directory); // entries other than . and ..

// "" when equal, otherwise the name of the first field that differs.
std::string firstDifference(const Level& a, const Level& b);

// A record with every field set to something other than the start state, to
// show that a rejected load leaves it alone.
Level sentinelLevel();

// The canonical text of a level, built by hand rather than by the writer.
std::string canonicalText(const Level& level);

// Runs body in a forked child and returns its exit status (or -1). As root the
// child first drops to the unprivileged user 65534, so that permission bits bind
// it; otherwise it keeps our own user.
int runUnprivileged(int (*body)(void* context), void* context);
