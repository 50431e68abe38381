// write_in_place.h - the ways replaceFile (replace_file.cpp, the one caller)
// writes a file without replacing it: where the atomic rename would make it a
// different file, and into what is not a regular file.
//
// writeInPlace(target, old, writer, path, whyInPlace, identity, reason)
//   Writes the regular file open (O_PATH) at target, old its state: the new
//   contents first into a journal in writer.journals (internal/save_journal.h)
//   when one is given; when it cannot take them, one line on stderr says that
//   this save goes in place (whyInPlace: why the atomic way was not open)
//   without a journal, and why. A writer of unknown length is written to
//   memory first when there is no journal. Then the new length is reserved
//   (nothing is written when that fails), the file written from its start, cut
//   to length and flushed, and the journal removed. Returns 0, or 1 with
//   *reason set; a reason that says so means the file may be incomplete (a
//   journal then stays, and the next load completes the save).
// writeDirectly(target, st, writer, path, reason)
//   Writes a device, FIFO or other file that is not regular as it is; a FIFO
//   with no reader fails at once. Returns 0, or 1 with *reason set.
#pragma once

#include "durable/replace_file.h"

#include <string>
#include <sys/stat.h>

int writeInPlace(int target, const struct stat& old, const FileWriter& writer, const char* path,
                 const std::string& whyInPlace, FileIdentity* identity, std::string* reason);
int writeDirectly(int target, const struct stat& st, const FileWriter& writer, const char* path,
                  std::string* reason);
