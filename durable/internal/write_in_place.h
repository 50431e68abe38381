// write_in_place.h - the ways replaceFile (replace_file.cpp, the one caller)
// writes a file without replacing it: where the atomic rename would make it a
// different file, and into what is not a regular file.
//
// writeInPlace(target, old, writer, path, identity, reason)
//   Writes the regular file open (O_PATH) at target, old its state: the new
//   length reserved first (nothing is written when that fails), then the file
//   written from its start, cut to length and flushed. A writer of unknown
//   length is written to memory first. Returns 0, or 1 with *reason set; a
//   reason that says so means the file may be incomplete.
// writeDirectly(target, st, writer, path, reason)
//   Writes a device, FIFO or other file that is not regular as it is; a FIFO
//   with no reader fails at once. Returns 0, or 1 with *reason set.
#pragma once

#include "durable/replace_file.h"

#include <string>
#include <sys/stat.h>

int writeInPlace(int target, const struct stat& old, const FileWriter& writer, const char* path,
                 FileIdentity* identity, std::string* reason);
int writeDirectly(int target, const struct stat& st, const FileWriter& writer, const char* path,
                  std::string* reason);
