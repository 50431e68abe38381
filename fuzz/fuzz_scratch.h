// fuzz_scratch.h - the scratch directory a fuzzer writes its inputs into, in
// memory (/dev/shm) where it can be made there, else in /tmp.
//
// makeFuzzScratch(name)
//   Makes a new directory NAME-XXXXXX and returns its path, or "" when none can
//   be made. It goes, with every file scratchPath named in it, when the process
//   ends normally; a failure that aborts leaves it for a look at the last files.
// scratchPath(base)
//   The path of the file base in that directory, to be removed with it.
#pragma once

#include <string>

std::string makeFuzzScratch(const char* name);
std::string scratchPath(const char* base);
