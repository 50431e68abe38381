/*
 * Builds the home directory tree and then points HOME and XDG_STATE_HOME into it.
 */
#include "tests/support/private_home.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

void makeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "cannot make the tests' home %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
}

} // namespace

PrivateHome::PrivateHome(const std::string& directory)
    : home(directory + "/home"), state(directory + "/home/.local/state") {
    // mkdir makes only the last component of a path, so parents come first and directory itself
    // must exist already.
    makeDirectory(home);
    makeDirectory(home + "/.local");
    makeDirectory(state);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
}
