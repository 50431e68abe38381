// rescue_copy.h - a copy of the level kept in the user's private place, for
// when the level cannot be saved to its own path.
//
// writeRescueCopy(place, level, rescuePath, reason) writes the level in the
// canonical form into the private place (durable/private_place.h: the directory
// is chosen, checked and kept open there), atomically and through the place's
// descriptor only.
//
// The file is named after the level's file name (cut to 200 bytes) and the
// local time, e.g. level.txt.rescue-20261218-193012, with "-2", "-3", ...
// appended when that name is taken; the name is claimed by creating it with
// O_EXCL, so two editors never share one. The first rescue of a run picks the
// name; later ones (the next failed save) replace that same file, so one run
// leaves one rescue file, holding its latest edits.
//
// *rescuePath is the run's rescue file (the place's name and the file's):
// empty before the first rescue. Returns 0 with *rescuePath set to the file
// written. Returns 1 when it could not be written, with *reason (if not null)
// saying why; when no place could be used, which places were tried and why
// each was passed over.
#pragma once

#include "durable/private_place.h"
#include "level/level.h"

#include <string>

int writeRescueCopy(const PrivatePlace& place, Level* level, std::string* rescuePath,
                    std::string* reason);

// The place a first rescue copy would take now, for a copy that must be made
// later without looking for one (crash_rescue.h): the private place (which
// must stay open as long as *directory, its descriptor, is used) and a name in
// it that is free now, neither claimed nor made. Returns 0 with *path the
// file's whole path and *name its name in the directory; 1 with *reason saying
// which places were tried and why.
int findRescuePlace(const PrivatePlace& place, const std::string& levelPath, int* directory,
                    std::string* path, std::string* name, std::string* reason);
