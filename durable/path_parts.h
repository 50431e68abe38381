// path_parts.h - a path split into its directory and its base name.
//
// splitPath(path) is the one place that splits a path: the directory is "."
// when there is no slash and "/" for a file in the root; the base name is ""
// when the path ends in a slash. Used by replaceFile, the file identities and
// whoever names a file after another (rescue copies).
#pragma once

#include <string>

struct PathParts {
    std::string directory;
    std::string base;
};

PathParts splitPath(const std::string& path);
