// save_temporaries.h - the temporaries replaceFile writes a new file into
// before renaming it over the old one (replace_file.cpp and private_place.cpp);
// their names are temporary_name.h's.
//
// createTemporary(dir, prefix, name)
//   Makes a new file named prefix plus six random characters in the directory
//   open at dir (mode 0600, never through a link), holds an exclusive flock on
//   it (where the file system has locks) and returns its descriptor, its name
//   in *name. Returns -1 with errno set when no such file can be made.
// removeLeftovers(dir, prefix)
//   Removes this user's regular files of that name pattern in dir that no
//   process holds locked: the temporaries of saves that were killed.
#pragma once

#include "durable/temporary_name.h"

#include <string>

int createTemporary(int dir, const std::string& prefix, std::string* name);
void removeLeftovers(int dir, const std::string& prefix);
