/*
 * Keeps one scratch directory and its file list in globals for an exit handler to remove, so the
 * directory must be made before paths are asked for.
 */
#include "fuzz/fuzz_scratch.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

std::string scratchDir;
std::vector<std::string> scratchFiles;

void removeScratch() {
    for (const std::string& file : scratchFiles)
        unlink(file.c_str());
    // rmdir removes only an empty directory, so a file not named through scratchPath keeps it in
    // place.
    rmdir(scratchDir.c_str());
}

} // namespace

std::string makeFuzzScratch(const char* name) {
    for (const char* parent : {"/dev/shm/", "/tmp/"}) {
        std::string pattern = std::string(parent) + name + "-XXXXXX";
        if (mkdtemp(&pattern[0])) {
            scratchDir = pattern;
            std::atexit(removeScratch);
            return scratchDir;
        }
    }
    return "";
}

std::string scratchPath(const char* base) {
    scratchFiles.push_back(scratchDir + "/" + base);
    return scratchFiles.back();
}
