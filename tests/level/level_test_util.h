// Small helpers for the level tests: a record comparison that names the first
// difference, a record to show that a rejected load leaves it alone, and the
// canonical text built by hand. Files and scratch directories are in
// tests/support/test_files.h.
#pragma once

#include "level/level.h"

#include <string>

// "" when equal, otherwise the name of the first field that differs.
std::string firstDifference(const Level& a, const Level& b);

// A record with every field set to something other than the start state, to
// show that a rejected load leaves it alone.
Level sentinelLevel();

// piece, times times over.
std::string repeat(const std::string& piece, int times);

// The canonical text of a level, built by hand rather than by the writer.
std::string canonicalText(const Level& level);
