// Small helpers for the level tests: a record comparison that names the first
// difference and a record to show that a rejected load leaves it alone. The
// canonical text built by hand is in tests/support/level_records.h, files and
// scratch directories in tests/support/test_files.h.
#pragma once

#include "level/level.h"
#include "tests/support/level_records.h"

#include <string>

// "" when equal, otherwise the name of the first field that differs.
std::string firstDifference(const Level& a, const Level& b);

// A record with every field set to something other than the start state, to
// show that a rejected load leaves it alone.
Level sentinelLevel();