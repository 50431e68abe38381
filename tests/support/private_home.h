// private_home.h - a HOME and XDG_STATE_HOME of a test program's own, so that
// nothing a test runs (a save's journal, a rescue copy, the editor, a tool)
// reaches the running user's own ~/.local/state.
//
// Contract:
// - PrivateHome(directory) makes directory/home/.local/state (each directory
//   mode 0700, as a user's own would be), points HOME at directory/home and
//   XDG_STATE_HOME at directory/home/.local/state. The destructor puts HOME,
//   XDG_STATE_HOME and TMPDIR back as they were (saved_environment.h). The
//   run's private place (durable/private_place.h) is opened on first use, so
//   one made before any test runs is the one the tests' saves find.
// - tests/support/test_main.cpp, the main of every test program, holds one in
//   a ScratchDir for the whole run, so each program (and so each CTest test)
//   has its own; the editor and the tools a test starts inherit it. A test that
//   must choose these variables itself sets them over it, with a
//   SavedEnvironment of its own.
// - A directory that cannot be made is a broken machine, not a result: the
//   program ends with a message, as ScratchDir does.
#pragma once

#include "tests/support/saved_environment.h"

#include <string>

struct PrivateHome {
    SavedEnvironment saved;
    std::string home;  // HOME
    std::string state; // XDG_STATE_HOME
    explicit PrivateHome(const std::string& directory);
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;
};
