// temporary_name.h - the name of the temporary a new file is written into
// before it is renamed over the old one (replace_file.h, private_place.h).
//
// temporaryPrefix(base, nameMax)
//   For a file named base in a directory that allows names of nameMax bytes
//   (0 or less: 255): ".BASE.saving-", or ".HASH.saving-" with HASH 16 hex
//   digits of a hash of base when the whole name would not fit. The temporary
//   is the prefix and TEMPORARY_UNIQUE_LENGTH random letters and digits. For
//   the durable writes and for whoever looks for their leftovers (the tests).
#pragma once

#include <cstddef>
#include <string>

constexpr size_t TEMPORARY_UNIQUE_LENGTH = 6;

std::string temporaryPrefix(const std::string& base, long nameMax);
