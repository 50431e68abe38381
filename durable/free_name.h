// free_name.h - a new, empty file under the first name no file has, so that
// whatever is written to it later never replaces a file somebody else made.
// Used by the level reader's new-level path (level/new_level.cpp).
//
// claimFreeName(path, claimed, identity)
//   Makes path itself with O_CREAT | O_EXCL | O_NOFOLLOW (mode 0666 less the
//   umask) when no file has that name; otherwise the first free of
//   STEM-2.EXT, STEM-3.EXT, ... up to STEM-10000.EXT beside it, where EXT is
//   the base name's last dot and what follows (none for a base name without a
//   dot or starting with its only dot). *claimed is the name made and
//   *identity the file (file_identity.h). Returns 0; or 1 with errno set when
//   no file could be made (a directory that refuses new files, every name
//   taken: EEXIST), nothing made.
#pragma once

#include "durable/file_identity.h"

#include <string>

int claimFreeName(const std::string& path, std::string* claimed, FileIdentity* identity);
