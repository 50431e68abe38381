// sync_clock.h - the time a benchmark program has spent in fsync and rename.
//
// Linking sync_clock.cpp into a program wraps the C library's fsync and rename
// for the whole program, the level module's calls included: every call still
// goes to the C library (the product always syncs), only the clock is kept.
// saveLevel syncs the new file and its directory, and its rename puts the new
// file in place of the old one, freeing the old file's blocks.
#pragma once

double fsyncSecondsSoFar();
double renameSecondsSoFar();
