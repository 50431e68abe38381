// saved_environment.h - the variables that choose the rescue directory
// (XDG_STATE_HOME, HOME, TMPDIR), put back as they were when the record goes
// out of scope, so that a test which points them elsewhere leaves the next test
// in the same process (and its scratch directories) unaffected.
#pragma once

#include <cstdlib>
#include <string>

struct SavedEnvironment {
    static constexpr const char* NAMES[3] = {"XDG_STATE_HOME", "HOME", "TMPDIR"};
    bool set[3];
    std::string value[3];
    SavedEnvironment() {
        for (int i = 0; i < 3; i++) {
            const char* v = std::getenv(NAMES[i]);
            set[i] = v != nullptr;
            value[i] = v ? v : "";
        }
    }
    ~SavedEnvironment() {
        for (int i = 0; i < 3; i++) {
            if (set[i])
                setenv(NAMES[i], value[i].c_str(), 1);
            else
                unsetenv(NAMES[i]);
        }
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;
};
